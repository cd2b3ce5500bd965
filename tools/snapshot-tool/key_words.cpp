// The snapshot command's key words: key names looked up in Xlib (XStringToKeysym), PageUp and
// PageDown as two names of our own, characters, counts, and the misspellings refused.
#include "tools/snapshot-tool/key_words.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <utility>

namespace {
struct Alias {
    const char* name;
    Keysym key;
};
constexpr Alias aliases[] = {{"PageUp", XK_Page_Up}, {"PageDown", XK_Page_Down}};

// The keysym that X or an alias names `name`; 0 if none does.
Keysym keyNamed(const std::string& name) {
    for (const Alias& alias : aliases) {
        if (name == alias.name) {
            return alias.key;
        }
    }
    const KeySym key = XStringToKeysym(name.c_str());
    return key == NoSymbol ? 0 : key;
}

// `part` capitalised (form 0), in capitals (1) or in small letters (2).
std::string spelt(const std::string& part, int form) {
    std::string text = part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool capital = form == 1 || (form == 0 && i == 0);
        text[i] = static_cast<char>(capital ? std::toupper(c) : std::tolower(c));
    }
    return text;
}

// The key name that `word` spells in another case (left: Left, pageup: PageUp, f1: F1), or "" if
// none. Asks X about each spelling of the word's parts between underscores, at most three parts.
std::string keyNameInOtherCase(const std::string& word) {
    for (const Alias& alias : aliases) {
        if (strcasecmp(alias.name, word.c_str()) == 0) {
            return alias.name;
        }
    }
    std::vector<std::string> parts{""};
    for (const char c : word) {
        if (c == '_') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() > 3) {
        return "";
    }
    int spellings = 1;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        spellings *= 3;
    }
    for (int spelling = 0; spelling < spellings; ++spelling) {
        std::string candidate;
        int forms = spelling;
        for (std::size_t i = 0; i < parts.size(); ++i, forms /= 3) {
            candidate += (i > 0 ? "_" : "") + spelt(parts[i], forms % 3);
        }
        if (candidate != word && XStringToKeysym(candidate.c_str()) != NoSymbol) {
            return candidate;
        }
    }
    return "";
}

// One word's keys, once; sets `error` when the word is neither a key name nor printable characters.
std::vector<Keysym> keysOfWord(const std::string& body, std::string& error) {
    const Keysym named = body.size() > 1 ? keyNamed(body) : 0;
    if (named != 0) {
        return {named};
    }
    const std::string misspelt = body.size() > 1 ? keyNameInOtherCase(body) : "";
    if (!misspelt.empty()) {
        error = "\"" + body + "\" is not a key name (X spells it " + misspelt +
                "); the key names are Right Left Up Down PageUp PageDown Home End Insert Escape Tab "
                "space F1 and X's other key names, spelt as X spells them";
        return {};
    }
    std::vector<Keysym> keys;
    for (const char ch : body) {
        if (ch < ' ' || ch >= 127) {
            error = "not a printable character in \"" + body + "\"";
            return {};
        }
        keys.push_back(ch == ' ' ? XK_space : static_cast<unsigned char>(ch));
    }
    if (keys.empty()) {
        error = "empty key word";
    }
    return keys;
}
}  // namespace

std::vector<Keysym> parseKeyWords(const std::vector<std::string>& words, std::string& error) {
    error.clear();
    std::vector<Keysym> keys;
    for (const std::string& word : words) {
        std::string body = word;
        long count = 1;
        const std::size_t star = word.rfind('*');
        if (star != std::string::npos && star > 0 && star + 1 < word.size()) {
            char* end = nullptr;
            count = std::strtol(word.c_str() + star + 1, &end, 10);
            if (*end != '\0' || count < 0 || count > 1000000) {
                error = "bad repeat count in \"" + word + "\"";
                return {};
            }
            body = word.substr(0, star);
        }
        const std::vector<Keysym> once = keysOfWord(body, error);
        if (!error.empty()) {
            return {};
        }
        for (long i = 0; i < count; ++i) {
            keys.insert(keys.end(), once.begin(), once.end());
        }
    }
    return keys;
}
