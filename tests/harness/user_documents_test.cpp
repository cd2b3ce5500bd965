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
#include "harness/model/document_words.h"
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
std::vector<KeyRow> readmeRows(const std::string& readme = contentsOf(build_paths::readme)) {
    std::vector<KeyRow> rows;
    std::stringstream lines(section(readme, "## Keys", "## "));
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

// The first axis letter after "about", "along" or "round".
std::optional<char> axisNamed(const std::string& lowerText) {
    static const std::regex axis(R"(\b(about|along|round|around)\b[^;]*?\b([xyz])\b)");
    std::smatch m;
    if (std::regex_search(lowerText, m, axis)) {
        return m[2].str()[0];
    }
    return std::nullopt;
}

bool says(const std::string& lowerText, const char* word) {
    return lowerText.find(word) != std::string::npos;
}

// The kind of key a row says it is, by the first word of words::stepKinds it uses; none when it
// uses none.
const words::KindWord* kindOf(const std::string& lowerText) {
    for (const words::KindWord& kind : words::stepKinds) {
        if (says(lowerText, kind.word)) {
            return &kind;
        }
    }
    return nullptr;
}

// The kind of key whose values hold `field`.
const words::KindWord* kindHolding(model::StateField field) {
    for (const words::KindWord& kind : words::stepKinds) {
        for (std::size_t i = 0; i < model::valueFields.size(); ++i) {
            if ((static_cast<unsigned>(kind.fields) >> i & 1U) != 0 && model::valueFields[i].field == field) {
                return &kind;
            }
        }
    }
    return nullptr;
}

// The value of a kind for an axis: the kind's first, second or third value for x, y or z; its
// only value for a kind of one.
model::StateField fieldFor(model::FieldSet kind, std::optional<char> axis) {
    std::vector<model::StateField> fields;
    for (std::size_t i = 0; i < model::valueFields.size(); ++i) {
        if ((static_cast<unsigned>(kind) >> i & 1U) != 0) {
            fields.push_back(model::valueFields[i].field);
        }
    }
    if (fields.size() == 1) {
        return fields[0];
    }
    const std::size_t index = axis ? static_cast<std::size_t>(*axis - 'x') : fields.size();
    return index < fields.size() ? fields[index] : nullptr;
}

bool saysReset(const std::string& lowerText) {
    return std::any_of(std::begin(words::resetWords), std::end(words::resetWords),
                       [&](const char* word) { return says(lowerText, word); });
}

// What a reset row says it resets, by the words of words::resetKinds it uses.
model::FieldSet resetsNamed(const std::string& lowerText) {
    model::FieldSet named = 0;
    for (const words::KindWord& kind : words::resetKinds) {
        if (says(lowerText, kind.word)) {
            named |= kind.fields;
        }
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
    if (saysReset(text)) {
        meaning.reset = true;
        meaning.resets = resetsNamed(text);
        if (meaning.resets == 0) {
            why = "says reset, but not of what: everything, or the angles, the eye or the position";
            return std::nullopt;
        }
        return meaning;
    }
    // A row may say that its keys do what an earlier row's do, but by other steps.
    static const std::regex quotedKey(R"(`([^`]+)`)");
    std::smatch m;
    const bool refers = (says(text, "same") || says(text, "like")) &&
                        std::regex_search(row.text, m, quotedKey) && earlier.count(m[1].str()) > 0;
    const words::KindWord* kind = kindOf(text);
    const std::optional<char> axis = axisNamed(text);
    if (kind != nullptr && fieldFor(kind->fields, axis) != nullptr) {
        meaning.field = fieldFor(kind->fields, axis);
    } else if (refers) {
        meaning.field = earlier.at(m[1].str());
        kind = kindHolding(meaning.field);
    } else if (kind == nullptr) {
        why = "says neither reset nor a kind of key (harness/model/document_words.h's stepKinds)";
        return std::nullopt;
    } else {
        why = "names no axis after \"about\" or \"along\", nor an earlier row's key it is the same as";
        return std::nullopt;
    }
    meaning.movesEye = kind != nullptr && kind->placesCamera;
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

const model::Values distinctStart = model::distinctValues();

// The colour a word names, if the table has it.
std::optional<std::array<float, 3>> colourCalled(const std::string& word) {
    for (const words::ColourWord& named : words::colours) {
        if (lowerCase(word) == named.name) {
            return named.colour;
        }
    }
    return std::nullopt;
}

// The first name the table gives a colour; a colour it has no name for is named by its channels,
// which no document's word matches.
std::string colourName(const std::array<float, 3>& colour) {
    for (const words::ColourWord& named : words::colours) {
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

// Each row's keys do what the row says, and every key the model binds is in exactly one row: what
// is wrong, in words, one fault a line.
std::vector<std::string> rowFaults(const std::vector<KeyRow>& rows, const std::string& document) {
    if (rows.empty()) {
        return {document + " lists no keys"};
    }
    std::vector<std::string> faults;
    std::map<std::string, model::StateField> fieldOfKey;
    std::map<std::string, int> rowsOfKey;
    for (const KeyRow& row : rows) {
        std::string why;
        const std::optional<RowMeaning> meaning = meaningOf(row, fieldOfKey, why);
        if (!meaning) {
            faults.push_back(row.where + ": " + why);
            continue;
        }
        for (std::size_t i = 0; i < row.keyNames.size(); ++i) {
            const std::optional<model::Key> key = keyNamed(row.keyNames[i]);
            if (!key) {
                faults.push_back(row.where + ": no key is named \"" + row.keyNames[i] + "\"");
                continue;
            }
            const std::string wrong = disagreement(*key, *meaning, i);
            if (!wrong.empty()) {
                faults.push_back(row.where + ": " + wrong);
            }
            fieldOfKey[row.keyNames[i]] = meaning->field;
            ++rowsOfKey[model::describe(*key)];
        }
    }
    for (const model::KeyRule& rule : model::keyRules) {
        if (rowsOfKey[model::describe(rule.key)] != 1) {
            faults.push_back(document + ": the model's " + model::describe(rule.key) + " is in " +
                             std::to_string(rowsOfKey[model::describe(rule.key)]) + " rows, not exactly one");
        }
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

TEST(UserDocuments, EveryKeyRowOfTheReadmeIsTheModelsRule) {
    const std::vector<std::string> faults = rowFaults(readmeRows(), "README.md's Keys table");
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(UserDocuments, EveryKeyItemOfTheManualPageIsTheModelsRule) {
    const std::vector<std::string> faults = rowFaults(manualRows(), "docs/quorvane.1's KEYS list");
    EXPECT_TRUE(faults.empty()) << joined(faults);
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

// The words of a table as a regex alternation, the longest first ("dark grey" before "grey").
template <typename Table>
std::string alternation(const Table& table) {
    std::vector<std::string> names;
    for (const auto& entry : table) {
        names.emplace_back(entry.name);
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : "|") + name;
    }
    return "(" + text + ")";
}

// The sentences of a text, lower-case, each on one line.
std::vector<std::string> sentencesOf(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    text = lowerCase(text);
    std::vector<std::string> sentences;
    static const std::regex end(R"(\.(\s+|$))");
    for (auto it = std::sregex_token_iterator(text.begin(), text.end(), end, -1);
         it != std::sregex_token_iterator(); ++it) {
        sentences.push_back(it->str());
    }
    return sentences;
}

// The groups of the first match of `pattern` (0 the whole match, "" for a group that took no part)
// in the first sentence that has the words `about` and a match.
using Groups = std::vector<std::string>;
std::optional<Groups> statedIn(const std::vector<std::string>& sentences, const std::string& about,
                               const std::string& pattern) {
    const std::regex re(pattern);
    for (const std::string& sentence : sentences) {
        std::smatch m;
        if (sentence.find(about) != std::string::npos && std::regex_search(sentence, m, re)) {
            Groups groups;
            for (const auto& group : m) {
                groups.push_back(group.str());
            }
            return groups;
        }
    }
    return std::nullopt;
}

// Every subject and its word that the sentences state, by any match of any of the forms: a form
// whose flag is true has the subject as its first group and the word as its second, the other the
// word first. A later statement of a subject replaces an earlier one.
std::map<std::string, std::string> pairsStated(const std::vector<std::string>& sentences,
                                               const std::vector<std::pair<std::string, bool>>& forms) {
    std::vector<std::regex> compiled;
    for (const auto& form : forms) {
        compiled.emplace_back(form.first);
    }
    std::map<std::string, std::string> stated;
    for (const std::string& sentence : sentences) {
        for (std::size_t f = 0; f < forms.size(); ++f) {
            const bool subjectFirst = forms[f].second;
            for (auto it = std::sregex_iterator(sentence.begin(), sentence.end(), compiled[f]);
                 it != std::sregex_iterator(); ++it) {
                stated[(*it)[subjectFirst ? 1 : 2].str()] = (*it)[subjectFirst ? 2 : 1].str();
            }
        }
    }
    return stated;
}

// What a manual page's DESCRIPTION says of the axes and the camera against the model, read for the
// facts whatever the wording: the axes' extent, each axis's colour, the word for the positive and
// the negative halves' lines, the background, the eye's start, the field of view and the near and far
// distances. One fault a line.
std::vector<std::string> descriptionFaults(const std::string& manualPage) {
    const std::vector<std::string> sentences =
        sentencesOf(plain(section(manualPage, ".SH DESCRIPTION", ".SH ")));
    std::vector<std::string> faults;
    const auto fault = [&](const std::string& what) {
        faults.push_back("docs/quorvane.1's DESCRIPTION: " + what);
    };
    const std::string number = R"((-?\d+(?:\.\d+)?))", colour = alternation(words::colours),
                      pattern = alternation(words::patterns);
    // The extent: every half runs between the origin and N along its axis, -N for the dotted ones.
    if (const auto m = statedIn(sentences, "axes",
                                R"((?:from|between) -(\d+(?:\.\d+)?) (?:to|and) \+?(\d+(?:\.\d+)?))")) {
        const double reach = std::stod((*m)[2]);
        if (std::stod((*m)[1]) != reach) {
            fault("the axes run from -" + (*m)[1] + " to " + (*m)[2] + ", not the same both ways");
        }
        for (const model::HalfAxis& half : model::halfAxes) {
            const std::array<double, 3> far = half.from == std::array<double, 3>{} ? half.to : half.from;
            if (std::fabs(far[0]) + std::fabs(far[1]) + std::fabs(far[2]) != reach) {
                fault(std::string(half.name) + " does not reach " + (*m)[2] + " from the origin");
            }
        }
    } else {
        fault("says nowhere how far the axes reach (\"from -N to +N\")");
    }
    // Each axis's colour, "x in green" or "green for x".
    std::map<std::string, std::string> colourOfAxis =
        pairsStated(sentences, {{R"(\b([xyz])(?: axis)?(?: in| is|:| drawn in) )" + colour + R"(\b)", true},
                                {R"(\b)" + colour + R"( for (?:the )?([xyz])\b)", false}});
    // Each half's line, "negative half dotted", "negative halves are dotted" or "dotted negative halves".
    std::map<std::string, std::string> lineOfHalves = pairsStated(
        sentences,
        {{R"(\b(positive|negative) hal(?:f|ves)(?: are| is)?(?: drawn)? )" + pattern + R"(\b)", true},
         {R"(\b)" + pattern + R"( (positive|negative) hal(?:f|ves))", false}});
    for (const model::HalfAxis& half : model::halfAxes) {
        const std::string axis(1, half.name[std::string(half.name).size() - 1]);
        const std::array<float, 3>* named = nullptr;
        for (const words::ColourWord& word : words::colours) {
            if (colourOfAxis.count(axis) > 0 && colourOfAxis[axis] == word.name) {
                named = &word.colour;
            }
        }
        if (named == nullptr || *named != half.colour) {
            fault(std::string(half.name) + " is " + colourName(half.colour) + ", and the page calls the " +
                  axis + " axis " +
                  (colourOfAxis.count(axis) > 0 ? colourOfAxis[axis] : std::string("nothing")));
        }
        const std::array<double, 3> far = half.from == std::array<double, 3>{} ? half.to : half.from;
        const std::string sign = far[0] + far[1] + far[2] > 0 ? "positive" : "negative";
        const std::string expected = words::patternWordFor(half.dotted);
        if (lineOfHalves[sign] != expected) {
            fault(std::string(half.name) + " is drawn " + expected + ", and the page calls the " + sign +
                  " halves " + (lineOfHalves[sign].empty() ? std::string("nothing") : lineOfHalves[sign]));
        }
    }
    // The background, "on a black background" or "a background of black".
    const auto background = statedIn(sentences, "background",
                                     R"(\b)" + colour + R"( background|background (?:is |of )?)" + colour);
    const std::string backgroundWord = !background                 ? ""
                                       : !(*background)[1].empty() ? (*background)[1]
                                                                   : (*background)[2];
    if (!background || !colourCalled(backgroundWord) || *colourCalled(backgroundWord) != model::clearColour) {
        fault("the background is " + colourName(model::clearColour) + ", and the page says " +
              (backgroundWord.empty() ? std::string("nothing of it") : backgroundWord));
    }
    // The eye's start, the field of view and the distances it sees between.
    const std::array<double, 3> eye = model::eyeAt(model::Values{});
    const auto start =
        statedIn(sentences, "start", R"(\()" + number + R"(, *)" + number + R"(, *)" + number + R"(\))");
    if (!start || std::stod((*start)[1]) != eye[0] || std::stod((*start)[2]) != eye[1] ||
        std::stod((*start)[3]) != eye[2]) {
        fault("the eye starts at (" + std::to_string(eye[0]) + ", " + std::to_string(eye[1]) + ", " +
              std::to_string(eye[2]) + "), and the page says " +
              (start ? (*start)[0] : std::string("nothing of it")));
    }
    const auto view = statedIn(sentences, "field of view", number + R"((?:-| )?(?:degrees?|°))");
    if (!view || std::stod((*view)[1]) != model::fieldOfViewDegrees) {
        fault("the field of view is " + std::to_string(model::fieldOfViewDegrees) +
              " degrees, and the page says " + (view ? (*view)[0] : std::string("nothing of it")));
    }
    const auto sees =
        statedIn(sentences, "eye", R"((?:from|between) (\d+(?:\.\d+)?) (?:to|and) (\d+(?:\.\d+)?))");
    if (!sees || std::stod((*sees)[1]) != model::nearDistance ||
        std::stod((*sees)[2]) != model::farDistance) {
        fault("the eye sees from " + std::to_string(model::nearDistance) + " to " +
              std::to_string(model::farDistance) + ", and the page says " +
              (sees ? (*sees)[0] : std::string("nothing of it")));
    }
    return faults;
}

TEST(UserDocuments, TheAxesAndTheCameraAreAsTheManualPageDescribesThem) {
    const std::vector<std::string> faults = descriptionFaults(contentsOf(build_paths::manualPage));
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

std::string numberText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Rewordings a maintainer might make of the documents' own text, each keeping every fact (the
// keys, numbers and words of facts are carried over as the regex's groups): they read as the model,
// each alone and all together; a wrong fact put into the reworded text fails.
struct Rewording {
    const char* pattern;  // ECMAScript regex on the document's text
    const char* to;       // its replacement, $1 the first group
};

// The text with the first match of each rewording replaced; empty where one no longer matches.
std::string reworded(std::string text, const std::vector<Rewording>& rewordings) {
    for (const Rewording& r : rewordings) {
        const std::regex pattern(r.pattern);
        if (!std::regex_search(text, pattern)) {
            return "";
        }
        text = std::regex_replace(text, pattern, r.to, std::regex_constants::format_first_only);
    }
    return text;
}

const std::vector<Rewording> keyRowRewordings = {
    {R"(\| (`[^`]+` / `[^`]+`) \| turn the axes by (\S+)° / (\S+)° about the world's x axis, which is)",
     "| $1 | rotate the axes about the world's x axis, $2° / $3° a press; it is"},
    {R"(\| (`[^`]+` / `[^`]+`) \| the same turn as (`[^`]+` / `[^`]+`), by (\S+)° / (\S+)° \|)",
     "| $1 | like $2, but $3° / $4° at a time |"},
    {R"(\| (`[^`]+` / `[^`]+`) \| move the camera eye along x by (\S+) / (\S+) \|)",
     "| $1 | shift the eye $2 / $3 along x |"},
    {R"(\| ([^|\n]+) \| reset everything to the start \|)", "| $1 | put everything back as at the start |"},
    {R"(\| Left / Right \| move the axes along their own x by (\S+) / (\S+) \|)",
     "| Left / Right | slide the axes by $1 / $2 along their own x |"},
};

const std::vector<Rewording> descriptionRewordings = {
    {R"(and draws, in perspective on a ([a-z ]+) background, the three coordinate axes from (\\-[\d.]+) to (\+[\d.]+):)",
     "and draws the three coordinate axes, each between $2 and $3, in perspective against a\nbackground of "
     "$1:"},
    {R"(x in ([a-z ]+), y in ([a-z ]+) and z in ([a-z ]+),)", "$1 for x, $2 for y and $3 for z,"},
    {R"(each positive half ([a-z]+) and each negative half ([a-z]+)\.)",
     "with $1 positive halves and $2 negative halves."},
    {R"(The camera starts at (\([^)]*\)) and always looks at the world origin, with \+y up\.)",
     "At the start the camera is at $1, aimed at the world origin with +y up."},
    {R"(It sees with a vertical field of view of ([\d.]+) degrees, and only what lies between ([\d.]+) and ([\d.]+)\nfrom the eye\.)",
     "Its vertical field of view is a $1-degree one; it sees what lies from $2 to $3 away\nfrom the eye."},
};

// The text with the number in the first group of the first match of `pattern` made `by` larger.
std::string withNumberChanged(const std::string& text, const std::string& pattern, double by) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) {
        return "";
    }
    return text.substr(0, static_cast<std::size_t>(m.position(1))) + numberText(std::stod(m[1].str()) + by) +
           text.substr(static_cast<std::size_t>(m.position(1) + m.length(1)));
}

// The text with the first group of the first match of `pattern` replaced by `word`.
std::string withWord(const std::string& text, const std::string& pattern, const std::string& word) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) {
        return "";
    }
    return text.substr(0, static_cast<std::size_t>(m.position(1))) + word +
           text.substr(static_cast<std::size_t>(m.position(1) + m.length(1)));
}

// A name of the table other than `name`.
template <typename Table>
std::string anotherName(const Table& table, const std::string& name) {
    for (const auto& entry : table) {
        if (name != entry.name) {
            return entry.name;
        }
    }
    return "";
}

struct WrongFact {
    const char* what;
    std::string (*wrong)(const std::string& reworded);
};
const WrongFact wrongKeyFacts[] = {
    {"the coarse x turn's step",
     [](const std::string& t) { return withNumberChanged(t, R"(but \S*?(\d+(?:\.\d+)?)°)", 1); }},
    {"what the reset resets",
     [](const std::string& t) { return withWord(t, R"(put (everything) back)", "the angles"); }},
    {"the eye's x step's axis",
     [](const std::string& t) { return withWord(t, R"(shift the eye \S+ / \S+ along (x))", "y"); }},
};
const WrongFact wrongDescriptionFacts[] = {
    {"the x axis's colour",
     [](const std::string& t) {
         return withWord(t, R"(([a-z ]+) for x,)",
                         anotherName(words::colours, colourName(model::halfAxes[0].colour)));
     }},
    {"the negative halves' line",
     [](const std::string& t) {
         return withWord(t, R"(([a-z]+) negative halves)",
                         anotherName(words::patterns, words::patternWordFor(true)));
     }},
    {"the background",
     [](const std::string& t) {
         return withWord(t, R"(background of ([a-z ]+):)",
                         anotherName(words::colours, colourName(model::clearColour)));
     }},
    {"the field of view",
     [](const std::string& t) { return withNumberChanged(t, R"(a ([\d.]+)-degree)", 5); }},
    {"the far distance",
     [](const std::string& t) { return withNumberChanged(t, R"(to ([\d.]+) away)", 10); }},
    {"the axes' extent",
     [](const std::string& t) { return withNumberChanged(t, R"(and \+([\d.]+), in perspective)", 2); }},
};

// Each rewording of the document alone, and all of them together, reads as the same facts; each
// wrong fact stated in the reworded document is found.
template <std::size_t wrongCount, typename Faults>
void expectFactsReadThroughRewordings(const std::string& document, const char* name,
                                      const std::vector<Rewording>& rewordings,
                                      const WrongFact (&wrongFacts)[wrongCount], const Faults& faults) {
    for (const Rewording& r : rewordings) {
        const std::string text = reworded(document, {r});
        ASSERT_FALSE(text.empty()) << name << " no longer matches /" << r.pattern
                                   << "/: bring the rewording up to date";
        EXPECT_TRUE(faults(text).empty()) << r.to << joined(faults(text));
    }
    const std::string allReworded = reworded(document, rewordings);
    EXPECT_TRUE(faults(allReworded).empty()) << joined(faults(allReworded));
    for (const WrongFact& fact : wrongFacts) {
        const std::string text = fact.wrong(allReworded);
        ASSERT_FALSE(text.empty()) << fact.what;
        EXPECT_FALSE(faults(text).empty()) << fact.what << " stated wrongly, and the reader took it";
    }
}

TEST(UserDocuments, ReadTheSameFactsWhenRewordedAndFailOnAWrongOne) {
    expectFactsReadThroughRewordings(
        contentsOf(build_paths::readme), "README.md's Keys", keyRowRewordings, wrongKeyFacts,
        [](const std::string& text) { return rowFaults(readmeRows(text), "the reworded Keys"); });
    expectFactsReadThroughRewordings(contentsOf(build_paths::manualPage), "docs/quorvane.1",
                                     descriptionRewordings, wrongDescriptionFacts, descriptionFaults);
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
        {build_paths::readme,
         "the halves' lines",
         R"(positive halves (\w+) and their negative halves (\w+))",
         {words::patternWordFor(false), words::patternWordFor(true)}},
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
