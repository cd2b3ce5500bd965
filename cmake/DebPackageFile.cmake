# Run by cpack on the .deb it made: each member of the ar archive gets mode 0644, as dpkg-deb
# gives them, instead of cpack's temporary files' modes, which follow the builder's umask.
# The ar header of a member is 60 bytes; its mode is the 8 bytes at 40, its size the 10 at 48.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND perl -e [[
    open(my $f, "+<:raw", $ARGV[0]) or die "$ARGV[0]: $!\n";
    my $magic;
    read($f, $magic, 8) == 8 && $magic eq "!<arch>\n" or die "$ARGV[0]: not an ar archive\n";
    while (read($f, my $header, 60) == 60) {
      my $size = substr($header, 48, 10) + 0;
      seek($f, -20, 1);
      print $f sprintf("%-8s", "100644");
      seek($f, 12 + $size + $size % 2, 1);
    }
    close($f) or die "$ARGV[0]: $!\n";
  ]] "${package}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
