// The user's documents read against the viewer model, the one reading of the viewer that neither
// the program nor the model is: every row of the README's Keys table and of the manual page's KEYS
// list, the `l` floor the README gives, and what the manual page says of the axes and the camera,
// and the values the AppStream metainfo states; what none says, a few numbers written by hand. A
// misreading the program and the model share fails here, naming the row.
// Limits: the rows are read loosely, as a person would skim them: the keys; "reset" and what of
// ("everything", the angles or turns, the eye or camera, the position), or "turn", "eye" or
// "camera", and "move" for what a row changes; the axis letter after "about" or "along" (or the
// keys of the row it is "the same" as); and the signed numbers, in the keys' order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/build_paths.h"
#include "harness/model/viewer_model.h"

namespace {
std::string contentsOf(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The documents' minus signs and the manual page's escapes, as plain text.
std::string plain(std::string text) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\u2212", "-"}, {"\\-", "-"}, {"\\ ", " "}, {"\\(mu", "x"}, {"\\(lq", "\""}, {"\\(rq", "\""}}) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The part of `text` from the line that starts with `heading` to the next line starting with
// `nextHeading`.
std::string section(const std::string& text, const std::string& heading, const std::string& nextHeading) {
    const std::size_t start = text.find("\n" + heading);
    if (start == std::string::npos) {
        return "";
    }
    const std::size_t end = text.find("\n" + nextHeading, start + 1);
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

struct Number {
    double value;
    bool hasSign;  // written with + or -
    int decimals;
};

std::vector<Number> numbersIn(const std::string& text) {
    static const std::regex number(R"(([+-]?)(\d+)(?:\.(\d+))?)");
    std::vector<Number> numbers;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        const auto at = static_cast<std::size_t>(m.position(0));
        const bool isWord = at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]));
        if (!isWord) {
            numbers.push_back({std::stod(m.str(0)), m[1].length() > 0, static_cast<int>(m[3].length())});
        }
    }
    return numbers;
}

// A key as the documents name it: a letter, or the name of an arrow or page key.
std::optional<model::Key> keyNamed(const std::string& name) {
    static const std::map<std::string, int> specialKeys = {
        {"Left", model::keyLeft},     {"Right", model::keyRight},       {"Up", model::keyUp},
        {"Down", model::keyDown},     {"Page Up", model::keyPageUp},    {"Page Down", model::keyPageDown},
        {"PageUp", model::keyPageUp}, {"PageDown", model::keyPageDown},
    };
    if (name.size() == 1) {
        return model::character(static_cast<unsigned char>(name[0]));
    }
    const auto special = specialKeys.find(name);
    return special == specialKeys.end() ? std::nullopt
                                        : std::optional<model::Key>(model::specialKey(special->second));
}

// One row of a document's list of keys.
struct KeyRow {
    std::string where;  // the document and the row, for the failure message
    std::vector<std::string> keyNames;
    std::string text;  // what the row says the keys do, as plain text
};

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" `\t");
    const std::size_t last = text.find_last_not_of(" `\t");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// "`x` / `X`", "`o` or `O`", "Page Up / Page Down": the names between the separators.
std::vector<std::string> splitKeyNames(const std::string& cell) {
    static const std::regex separator(R"(\s*(/|\bor\b|,)\s*)");
    std::vector<std::string> names;
    for (auto it = std::sregex_token_iterator(cell.begin(), cell.end(), separator, -1);
         it != std::sregex_token_iterator(); ++it) {
        const std::string name = trimmed(it->str());
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, '|');) {
        cells.push_back(cell);
    }
    return cells;
}

// The README's Keys table: `| keys | what they do |`.
std::vector<KeyRow> readmeRows() {
    std::vector<KeyRow> rows;
    std::stringstream lines(section(contentsOf(build_paths::readme), "## Keys", "## "));
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> cells = cellsOf(line);
        if (line.rfind('|', 0) != 0 || cells.size() < 3 || trimmed(cells[1]) == "Key" ||
            cells[1].find("---") != std::string::npos) {
            continue;
        }
        const std::string keys = cells[1].substr(1, cells[1].size() - 2);
        rows.push_back({"README.md, Keys row \"" + keys + "\"", splitKeyNames(cells[1]), plain(cells[2])});
    }
    return rows;
}

// The words of a troff macro line: quoted strings and bare words, the macro itself left out.
std::vector<std::string> macroArguments(const std::string& line) {
    static const std::regex argument(R"re("([^"]*)"|(\S+))re");
    std::vector<std::string> words;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), argument); it != std::sregex_iterator();
         ++it) {
        words.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
    words.erase(words.begin());
    return words;
}

// The manual page's KEYS list: `.TP`, a line naming the keys, then what they do.
std::vector<KeyRow> manualRows() {
    std::vector<KeyRow> rows;
    std::stringstream lines(section(contentsOf(build_paths::manualPage), ".SH KEYS", ".SH "));
    bool keysNext = false, inItem = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".TP", 0) == 0 || line.rfind(".PP", 0) == 0 || line.rfind(".SH", 0) == 0) {
            keysNext = line.rfind(".TP", 0) == 0;
            inItem = false;
        } else if (keysNext) {
            std::string names;
            for (const std::string& word : macroArguments(line)) {
                names += trimmed(word) == "," ? ", " : word;
            }
            rows.push_back({"docs/quorvane.1, KEYS item \"" + names + "\"", splitKeyNames(names), ""});
            keysNext = false;
            inItem = true;
        } else if (inItem) {
            const bool macro = line.rfind(".B", 0) == 0;
            std::string words = line;
            if (macro) {
                words.clear();
                for (const std::string& word : macroArguments(line)) {
                    words += " " + word;
                }
            }
            rows.back().text += " " + plain(words);
        }
    }
    return rows;
}

// What a row says its keys do.
struct RowMeaning {
    bool reset = false;
    model::FieldSet resets = 0;  // for a reset, the values it says go back to 0
    model::StateField field = nullptr;
    bool movesEye = false;
    std::vector<Number> steps;   // the signed numbers, one for each key, in their order
    std::vector<Number> others;  // the numbers after them
};

// The first axis letter after "about" or "along".
std::optional<char> axisNamed(const std::string& lowerText) {
    static const std::regex axis(R"(\b(about|along)\b[^;]*?\b([xyz])\b)");
    std::smatch m;
    if (std::regex_search(lowerText, m, axis)) {
        return m[2].str()[0];
    }
    return std::nullopt;
}

model::StateField fieldFor(const std::string& kind, char axis) {
    static const std::map<std::string, std::array<model::StateField, 3>> fields = {
        {"angle", {&model::Values::angleX, &model::Values::angleY, &model::Values::angleZ}},
        {"eye", {&model::Values::eyeX, &model::Values::eyeY, &model::Values::eyeZ}},
        {"translate", {&model::Values::translateX, &model::Values::translateY, &model::Values::translateZ}},
    };
    return fields.at(kind)[static_cast<std::size_t>(axis - 'x')];
}

// Which values a row changes: the angles, the eye or the translation; "" when it does not say.
std::string kindOf(const std::string& lowerText) {
    const auto says = [&](const char* word) { return lowerText.find(word) != std::string::npos; };
    if (says("turn")) {
        return "angle";
    }
    if (says("eye") || says("camera")) {
        return "eye";
    }
    return says("move") ? "translate" : "";
}

// What a reset row says it resets: everything, or the angles (or turns), the eye (or camera) and
// the position (or translation), each as the model's set of those values.
model::FieldSet resetsNamed(const std::string& lowerText) {
    const auto says = [&](const char* word) { return lowerText.find(word) != std::string::npos; };
    if (says("everything") || says("all nine") || says("all values")) {
        return model::allValues;
    }
    model::FieldSet named = 0;
    if (says("angle") || says("turn")) {
        named |= model::angles;
    }
    if (says("eye") || says("camera")) {
        named |= model::eyeOffsets;
    }
    if (says("position") || says("translation")) {
        named |= model::translations;
    }
    return named;
}

// The names of the values in a set, "angleX, angleY, angleZ".
std::string fieldNames(model::FieldSet set) {
    std::string names;
    for (std::size_t i = 0; i < model::valueFields.size(); ++i) {
        if ((static_cast<unsigned>(set) >> i & 1U) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(model::valueFields[i].name);
        }
    }
    return names.empty() ? "nothing" : names;
}

// `earlier` gives the field of each key already read, for a row that is "the same" as another.
std::optional<RowMeaning> meaningOf(const KeyRow& row,
                                    const std::map<std::string, model::StateField>& earlier,
                                    std::string& why) {
    const std::string text = lowerCase(row.text);
    RowMeaning meaning;
    for (const Number& n : numbersIn(row.text)) {
        if (n.hasSign && meaning.steps.size() < row.keyNames.size() && meaning.others.empty()) {
            meaning.steps.push_back(n);
        } else {
            meaning.others.push_back(n);
        }
    }
    if (text.find("reset") != std::string::npos) {
        meaning.reset = true;
        meaning.resets = resetsNamed(text);
        if (meaning.resets == 0) {
            why = "says reset, but not of what: everything, or the angles, the eye or the position";
            return std::nullopt;
        }
        return meaning;
    }
    const std::string kind = kindOf(text);
    meaning.movesEye = kind == "eye";
    if (kind.empty()) {
        why = "says neither reset, turn, eye, camera nor move";
        return std::nullopt;
    }
    if (const std::optional<char> axis = axisNamed(text)) {
        meaning.field = fieldFor(kind, *axis);
    } else {
        static const std::regex quotedKey(R"(`([^`]+)`)");
        std::smatch m;
        const bool refers = text.find("same") != std::string::npos &&
                            std::regex_search(row.text, m, quotedKey) && earlier.count(m[1].str()) > 0;
        if (!refers) {
            why = "names no axis after \"about\" or \"along\", nor an earlier row's key it is the same as";
            return std::nullopt;
        }
        meaning.field = earlier.at(m[1].str());
    }
    if (meaning.steps.size() != row.keyNames.size()) {
        why = "gives " + std::to_string(meaning.steps.size()) + " signed steps for " +
              std::to_string(row.keyNames.size()) + " keys";
        return std::nullopt;
    }
    return meaning;
}

std::string fieldName(model::StateField field) {
    for (const model::ValueField& f : model::valueFields) {
        if (f.field == field) {
            return f.name;
        }
    }
    return "nothing";
}

const model::Values distinctStart{1.25f, -2.5f, 3.75f, 10, -20, 30, 0.4f, -0.6f, 2};

// The colours a half-axis may be given and the words the documents call them by: the basic colours
// of HTML and X11 (both greys spelt both ways), full or half of each channel.
struct NamedColour {
    const char* name;
    std::array<float, 3> colour;
};
const NamedColour namedColours[] = {
    {"black", {0, 0, 0}},         {"white", {1, 1, 1}},       {"red", {1, 0, 0}},
    {"green", {0, 1, 0}},         {"blue", {0, 0, 1}},        {"yellow", {1, 1, 0}},
    {"cyan", {0, 1, 1}},          {"magenta", {1, 0, 1}},     {"grey", {0.5f, 0.5f, 0.5f}},
    {"gray", {0.5f, 0.5f, 0.5f}}, {"orange", {1, 0.5f, 0}},   {"purple", {0.5f, 0, 0.5f}},
    {"maroon", {0.5f, 0, 0}},     {"olive", {0.5f, 0.5f, 0}}, {"navy", {0, 0, 0.5f}},
    {"teal", {0, 0.5f, 0.5f}},
};

// The colour a word names, if the table has it.
std::optional<std::array<float, 3>> colourCalled(const std::string& word) {
    for (const NamedColour& named : namedColours) {
        if (lowerCase(word) == named.name) {
            return named.colour;
        }
    }
    return std::nullopt;
}

// The first name the table gives a colour; a colour it has no name for is named by its channels,
// which no document's word matches.
std::string colourName(const std::array<float, 3>& colour) {
    for (const NamedColour& named : namedColours) {
        if (named.colour == colour) {
            return named.name;
        }
    }
    std::ostringstream channels;
    channels << "(" << colour[0] << ", " << colour[1] << ", " << colour[2] << "), which has no name here";
    return channels.str();
}

// The values that the model's key sets to 0 from a state where none is 0, leaving the rest as
// they were; the empty set for a key that does anything else.
model::FieldSet resetBy(model::Key key) {
    const model::Values after = model::apply(distinctStart, key);
    model::FieldSet reset = 0;
    for (std::size_t i = 0; i < model::valueFields.size(); ++i) {
        const model::StateField field = model::valueFields[i].field;
        if (after.*field == 0) {
            reset |= static_cast<model::FieldSet>(1U << i);
        } else if (after.*field != distinctStart.*field) {
            return 0;
        }
    }
    return reset;
}

// Everything wrong about one key of a row, in words; empty when the model agrees.
std::string disagreement(const model::Key key, const RowMeaning& meaning, std::size_t index) {
    const model::KeyRule* rule = model::ruleFor(key);
    std::ostringstream why;
    if (rule == nullptr) {
        why << model::describe(key) << " has no rule in the model";
    } else if (meaning.reset) {
        if (resetBy(key) != meaning.resets || !rule->placesCamera) {
            why << "the model's " << model::describe(key) << " resets " << fieldNames(resetBy(key))
                << (rule->placesCamera ? " and places the camera" : ", without placing the camera")
                << "; the row says it resets " << fieldNames(meaning.resets) << " and places the camera";
        }
    } else if (rule->field != meaning.field || rule->step != static_cast<float>(meaning.steps[index].value) ||
               rule->placesCamera != meaning.movesEye) {
        why << "the model's " << model::describe(key) << " steps " << fieldName(rule->field) << " by "
            << rule->step << (rule->placesCamera ? " and places the camera" : "") << "; the row says "
            << fieldName(meaning.field) << " by " << meaning.steps[index].value;
    }
    return why.str();
}

// Each row's keys do what the row says, and every key the model binds is in exactly one row.
void expectRowsAreTheModel(const std::vector<KeyRow>& rows, const std::string& document) {
    ASSERT_FALSE(rows.empty()) << document << " lists no keys";
    std::map<std::string, model::StateField> fieldOfKey;
    std::map<std::string, int> rowsOfKey;
    for (const KeyRow& row : rows) {
        std::string why;
        const std::optional<RowMeaning> meaning = meaningOf(row, fieldOfKey, why);
        if (!meaning) {
            ADD_FAILURE() << row.where << ": " << why;
            continue;
        }
        for (std::size_t i = 0; i < row.keyNames.size(); ++i) {
            const std::optional<model::Key> key = keyNamed(row.keyNames[i]);
            if (!key) {
                ADD_FAILURE() << row.where << ": no key is named \"" << row.keyNames[i] << "\"";
                continue;
            }
            const std::string wrong = disagreement(*key, *meaning, i);
            EXPECT_TRUE(wrong.empty()) << row.where << ": " << wrong;
            fieldOfKey[row.keyNames[i]] = meaning->field;
            ++rowsOfKey[model::describe(*key)];
        }
    }
    for (const model::KeyRule& rule : model::keyRules) {
        EXPECT_EQ(rowsOfKey[model::describe(rule.key)], 1)
            << document << ": the model's " << model::describe(rule.key) << " should be in exactly one row";
    }
}

TEST(UserDocuments, EveryKeyRowOfTheReadmeIsTheModelsRule) {
    expectRowsAreTheModel(readmeRows(), "README.md's Keys table");
}

TEST(UserDocuments, EveryKeyItemOfTheManualPageIsTheModelsRule) {
    expectRowsAreTheModel(manualRows(), "docs/quorvane.1's KEYS list");
}

// Whether `fact` written with as many decimals as `stated` is `stated`.
bool statedAs(double fact, const Number& stated) {
    const double scale = std::pow(10.0, stated.decimals);
    return std::lround(fact * scale) == std::lround(stated.value * scale);
}

// The numbers the rows of `l` give besides its steps each name a fact of the model's floor: how
// many presses still lower the eye, the eye's offset then, its z then, or its z at the start.
TEST(UserDocuments, TheEyesFloorIsWhereTheReadmeSaysItIs) {
    const model::Key lower = model::eyeLoweringKey();
    ASSERT_NE(model::ruleFor(lower), nullptr) << "the model has no key with a floor";
    const std::string lowerName(1, static_cast<char>(lower.code));
    model::Values values;
    int presses = 0;
    while (presses <= 1000 && !model::sameValues(model::apply(values, lower), values)) {
        values = model::apply(values, lower);
        ++presses;
    }
    ASSERT_LE(presses, 1000) << "the model's " << lowerName << " never stops lowering the eye";
    const double floor = static_cast<double>(values.eyeZ);
    const std::vector<double> facts = {static_cast<double>(presses), floor, floor + model::restingEyeZ,
                                       model::restingEyeZ};
    int stated = 0;
    for (const KeyRow& row : readmeRows()) {
        std::string why;
        const std::optional<RowMeaning> meaning = meaningOf(row, {}, why);
        const bool ofL = std::find(row.keyNames.begin(), row.keyNames.end(), lowerName) != row.keyNames.end();
        if (!ofL || !meaning) {
            continue;
        }
        for (const Number& n : meaning->others) {
            ++stated;
            EXPECT_TRUE(
                std::any_of(facts.begin(), facts.end(), [&](double fact) { return statedAs(fact, n); }))
                << row.where << ": " << n.value << " is none of the model's floor: " << presses
                << " presses lower the eye, to an offset of " << floor << " and a z of "
                << floor + model::restingEyeZ << ", from " << model::restingEyeZ;
        }
    }
    EXPECT_GT(stated, 0) << "README.md's Keys table does not say where " << lowerName << " stops";
}

// The manual page's DESCRIPTION: the axes' extent, colours and dotted halves, and the camera.
TEST(UserDocuments, TheAxesAndTheCameraAreAsTheManualPageDescribesThem) {
    std::string text = plain(section(contentsOf(build_paths::manualPage), ".SH DESCRIPTION", ".SH "));
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(from (-?\d+) to \+?(\d+))"))) << text;
    const double reach = std::stod(m[2].str());
    EXPECT_EQ(std::stod(m[1].str()), -reach);
    std::map<char, std::string> colourOfAxis;
    const std::regex axisColour(R"(\b([xyz]) in ([a-z]+)\b)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), axisColour); it != std::sregex_iterator();
         ++it) {
        colourOfAxis[(*it)[1].str()[0]] = (*it)[2].str();
    }
    for (const auto& [axis, word] : colourOfAxis) {
        EXPECT_TRUE(colourCalled(word).has_value()) << "docs/quorvane.1 calls the " << axis << " axis \""
                                                    << word << "\", a colour this reader does not know";
    }
    ASSERT_EQ(colourOfAxis.size(), 3u) << text;
    EXPECT_NE(text.find("positive half solid"), std::string::npos) << text;
    EXPECT_NE(text.find("negative half dotted"), std::string::npos) << text;
    for (const model::HalfAxis& half : model::halfAxes) {
        const std::size_t axis = static_cast<std::size_t>(half.name[std::string(half.name).size() - 1] - 'x');
        std::array<double, 3> far{};
        far[axis] = half.dotted ? -reach : reach;
        const bool fromOrigin = half.from == std::array<double, 3>{};
        EXPECT_TRUE((fromOrigin ? half.to : half.from) == far &&
                    (fromOrigin || half.to == std::array<double, 3>{}))
            << half.name << " should run between the origin and " << far[0] << ", " << far[1] << ", "
            << far[2];
        EXPECT_EQ(colourName(half.colour), lowerCase(colourOfAxis.at(static_cast<char>('x' + axis))))
            << half.name << ": the manual page's colour is not the model's";
    }
    ASSERT_TRUE(
        std::regex_search(text, m, std::regex(R"(starts at \((-?[\d.]+), *(-?[\d.]+), *(-?[\d.]+)\))")))
        << text;
    EXPECT_EQ(std::stod(m[1].str()), 0.0);
    EXPECT_EQ(std::stod(m[2].str()), 0.0);
    EXPECT_EQ(std::stod(m[3].str()), model::restingEyeZ) << "the eye's z at the start";
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(field of view of ([\d.]+) degrees)"))) << text;
    EXPECT_EQ(std::stod(m[1].str()), model::fieldOfViewDegrees);
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(between ([\d.]+) and ([\d.]+) from the eye)")))
        << text;
    EXPECT_EQ(std::stod(m[1].str()), model::nearDistance);
    EXPECT_EQ(std::stod(m[2].str()), model::farDistance);
}

// A fact the documents state in their prose, found by the words around it: each group of the
// pattern must read as the model's value in its place.
struct StatedFact {
    const char* document;  // build_paths::readme, build_paths::manualPage or build_paths::metainfo
    const char* what;
    const char* pattern;
    std::vector<std::string> model;
};

std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::vector<StatedFact> statedFacts() {
    const std::string width = number(model::windowWidth), height = number(model::windowHeight);
    const std::vector<std::string> size = {width, height};
    return {
        {build_paths::readme, "the window's size", R"(opens one (\d+) × (\d+) window)", size},
        {build_paths::readme, "the window's size whatever -geometry says",
         R"(always\s+opens at (\d+) × (\d+))", size},
        {build_paths::readme, "the Windows program's window", R"(title and (\d+) × (\d+) size)", size},
        {build_paths::readme, "the Windows program's window at any scaling",
         R"(The window is (\d+) × (\d+)\s+device pixels)", size},
        {build_paths::readme,
         "the title of the Windows program's error box",
         R"re(message box titled "([^"]+)")re",
         {model::windowTitle}},
        {build_paths::readme,
         "the eye's start",
         R"(The eye starts at \((-?[\d.]+), (-?[\d.]+), (-?[\d.]+)\))",
         {"0", "0", number(model::restingEyeZ)}},
        {build_paths::readme,
         "the axes' colours",
         R"(draws the x axis in (\w+), y in (\w+) and z in (\w+))",
         {colourName(model::halfAxes[0].colour), colourName(model::halfAxes[1].colour),
          colourName(model::halfAxes[2].colour)}},
        {build_paths::manualPage,
         "the window",
         R"re(opens one (\d+)x(\d+) double-buffered RGB window titled\s+\.RB " "([^"]+)")re",
         {width, height, model::windowTitle}},
        {build_paths::manualPage, "the window's size whatever -geometry says",
         R"(always opens at\s+(\d+)x(\d+))", size},
        {build_paths::metainfo, "the window's size", R"(opens one (\d+) × (\d+) window)", size},
        {build_paths::metainfo,
         "the axes' colours",
         R"(draws the x axis in (\w+), y in (\w+) and z in (\w+))",
         {colourName(model::halfAxes[0].colour), colourName(model::halfAxes[1].colour),
          colourName(model::halfAxes[2].colour)}},
    };
}

TEST(UserDocuments, StateTheModelsWindowEyeAndColoursWhereverTheySayThem) {
    for (const StatedFact& fact : statedFacts()) {
        const std::string text = plain(contentsOf(fact.document));
        std::smatch m;
        if (!std::regex_search(text, m, std::regex(fact.pattern))) {
            ADD_FAILURE() << fact.document << " no longer says " << fact.what << " as /" << fact.pattern
                          << "/: check what it says now against the model here";
            continue;
        }
        ASSERT_EQ(m.size(), fact.model.size() + 1) << fact.pattern;
        for (std::size_t i = 0; i < fact.model.size(); ++i) {
            EXPECT_EQ(m[i + 1].str(), fact.model[i])
                << fact.document << ": " << fact.what << " in \"" << m[0] << "\" is not the model's";
        }
    }
}

// The gallery's list: each picture's name and tools/snapshot's arguments for it.
std::map<std::string, std::vector<std::string>> galleryList() {
    std::map<std::string, std::vector<std::string>> pictures;
    std::istringstream lines(contentsOf(build_paths::galleryList));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name[0] == '#') {
            continue;
        }
        std::vector<std::string>& arguments = pictures[name];
        for (std::string word; words >> word;) {
            arguments.push_back(word);
        }
    }
    return pictures;
}

// What a caption says the picture was taken with, in the list's words: each `KEY` or `KEY` × N as
// KEY or KEY*N, and a window size W × H as --size WxH. `rest` gets any other number it states.
std::vector<std::string> argumentsOfCaption(const std::string& caption, std::vector<std::string>& rest) {
    static const std::regex said(R"(`([^`]+)`(?: × (\d+))?|(\d+) × (\d+)|(\d+(?:\.\d+)?))");
    std::vector<std::string> arguments;
    for (auto it = std::sregex_iterator(caption.begin(), caption.end(), said); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            arguments.push_back(m[1].str() + (m[2].matched ? "*" + m[2].str() : ""));
        } else if (m[3].matched) {
            arguments.insert(arguments.end(), {"--size", m[3].str() + "x" + m[4].str()});
        } else {
            rest.push_back(m[5].str());
        }
    }
    return arguments;
}

// The README's Pictures table: rows of pictures, each followed by a row of their captions.
TEST(UserDocuments, ThePictureCaptionsNameWhatTheGalleryListTakesEachPictureWith) {
    const std::map<std::string, std::vector<std::string>> pictures = galleryList();
    ASSERT_FALSE(pictures.empty()) << build_paths::galleryList;
    const std::string text = section(contentsOf(build_paths::readme), "## Pictures", "## ");
    static const std::regex image(R"(!\[[^\]]*\]\(docs/gallery/([^)]+)\.png\))");
    std::istringstream lines(text);
    std::map<std::string, int> captioned;
    std::vector<std::string> names;  // the pictures of the row above
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            cells.push_back(cell);
        }
        std::smatch m;
        if (std::regex_search(line, m, image)) {
            names.clear();
            for (const std::string& cell : cells) {
                names.push_back(std::regex_search(cell, m, image) ? m[1].str() : "");
            }
            continue;
        }
        for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) {
            if (names[i].empty()) {
                continue;
            }
            ++captioned[names[i]];
            const auto listed = pictures.find(names[i]);
            ASSERT_NE(listed, pictures.end()) << names[i] << ".png is not in " << build_paths::galleryList;
            std::vector<std::string> rest;
            EXPECT_EQ(argumentsOfCaption(cells[i], rest), listed->second) << names[i] << ": " << cells[i];
            EXPECT_TRUE(rest.empty())
                << names[i] << ": the caption states a number that nothing checks: " << cells[i];
        }
        names.clear();
    }
    for (const auto& [name, arguments] : pictures) {
        EXPECT_EQ(captioned[name], 1) << name << " should have exactly one caption in README.md's Pictures";
    }
}

// The metainfo's screenshots, which software centres fetch from the project's home: each is a
// picture of the gallery's list, at gallery/NAME.png under the home that the metainfo names, and
// its file is in docs/gallery/.
TEST(UserDocuments, EveryScreenshotOfTheMetainfoIsAPictureOfTheGallery) {
    const std::map<std::string, std::vector<std::string>> pictures = galleryList();
    const std::string metainfo = contentsOf(build_paths::metainfo);
    std::smatch home;
    ASSERT_TRUE(
        std::regex_search(metainfo, home, std::regex(R"(<url type="homepage">(https://[^<]+/)</url>)")))
        << build_paths::metainfo << " names no https home";
    const std::string list = build_paths::galleryList;
    const std::string gallery = list.substr(0, list.rfind('/') + 1);
    static const std::regex image(R"(<image>([^<]*)</image>)");
    const std::string prefix = home[1].str() + "gallery/";
    int screenshots = 0;
    for (auto it = std::sregex_iterator(metainfo.begin(), metainfo.end(), image);
         it != std::sregex_iterator(); ++it, ++screenshots) {
        const std::string address = (*it)[1].str();
        ASSERT_EQ(address.rfind(prefix, 0), 0U) << address << " is not under " << prefix;
        const std::string file = address.substr(prefix.size());
        ASSERT_GT(file.size(), 4U) << address;
        EXPECT_EQ(file.substr(file.size() - 4), ".png") << address;
        const std::string name = file.substr(0, file.size() - 4);
        EXPECT_EQ(pictures.count(name), 1U) << address << ": " << name << " is not in " << list;
        EXPECT_TRUE(std::ifstream(gallery + file).good()) << address << ": no " << gallery << file;
    }
    EXPECT_GT(screenshots, 0) << build_paths::metainfo << " shows no screenshot";
}

// What the documents leave out: the order the halves are drawn in and where each starts (a line
// drawn later covers an earlier one; the dots start again at each first vertex): the solid halves
// first, then the dotted, each in the order x, y, z, and every half from the origin but the dotted
// x half, which runs from its far end in.
struct DrawnHalf {
    const char* half;
    bool fromOrigin;
};
const DrawnHalf drawnHalves[] = {
    {"solid x", true},   {"solid y", true},  {"solid z", true},
    {"dotted x", false}, {"dotted y", true}, {"dotted z", true},
};

TEST(HandWrittenFacts, TheHalvesAreDrawnInOrderFromTheirFirstVertex) {
    ASSERT_EQ(std::size(drawnHalves), model::halfAxes.size());
    for (std::size_t i = 0; i < model::halfAxes.size(); ++i) {
        const model::HalfAxis& half = model::halfAxes[i];
        EXPECT_STREQ(half.name, drawnHalves[i].half) << "drawn " << i + 1 << "th";
        const std::array<double, 3> origin{};
        EXPECT_EQ(half.from == origin, drawnHalves[i].fromOrigin) << half.name << "'s first vertex";
        EXPECT_EQ(half.to == origin, !drawnHalves[i].fromOrigin) << half.name << "'s second vertex";
    }
}
}  // namespace
