// JsonLines: a small strict reader for the report's lines -- one flat JSON
// object per line, whose values are strings, numbers or null.
#ifndef PELORIN_TESTS_JSONLINES_H
#define PELORIN_TESTS_JSONLINES_H

#include <map>
#include <string>
#include <vector>

struct JsonValue {
    enum Kind { Null, String, Number } kind = Null;
    std::string text;   // a string's bytes (UTF-8), or a number's spelling
    double number = 0;
};

struct JsonObject {
    std::vector<std::string> keys;  // in the order written
    std::map<std::string, JsonValue> values;
    bool Has(const std::string &key) const { return values.count(key) != 0; }
    const JsonValue &At(const std::string &key) const;
};

// Parses one line (without its newline) as RFC 8259 allows it: the text must
// be valid UTF-8, strings may hold no raw control character, \u escapes of
// surrogates must pair. false with error set otherwise.
bool ParseJsonObject(const std::string &line, JsonObject &object, std::string &error);

// The complete lines of text (those ending in "\n"), each parsed; a failed
// test expectation for each line that does not parse.
std::vector<JsonObject> ParseJsonLines(const std::string &text);

#endif
