/*
 * Turns report lines into JsonObject values for the tests. ParseJsonLines cuts the text at its
 * newlines and hands each piece to ParseJsonObject, which checks the bytes as UTF-8 before a
 * Reader walks over them once. Reader's methods share one position and one error text: each
 * consumes what it recognises, and a false result travels straight up to the caller.
 * JsonObject::At is the lookup used afterwards, and it records a test failure for an absent key
 * instead of throwing.
 */
#include "JsonLines.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

namespace {

// Walks one sequence at a time: the lead byte fixes the length and the range of the second byte,
// and later bytes must lie in 0x80 to 0xbf. For example, c3 a9 passes as a pair, while a9 alone
// fails as a lead. Empty text is valid.
bool IsValidUtf8(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        unsigned low = 0x80, high = 0xbf;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII
        // characters.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            // After 0xe0 a second byte below 0xa0 would be an overlong form; after 0xed one above
            // 0x9f would encode a surrogate, U+D800 to U+DFFF.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            // The same idea for four bytes: 0xf0 needs at least 0x90 to avoid overlong forms, and
            // 0xf4 at most 0x8f to stay within U+10FFFF.
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            return false;
        }
        // i is below the size here, so the subtraction cannot wrap; a sequence cut off by the end
        // of the text is refused before its bytes are read.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char byte = static_cast<unsigned char>(text[i + k]);
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xbf))
                return false;
        }
        i += length;
    }
    return true;
}

// Splits the code into six-bit groups behind a lead byte that tells the length: 0xe9 gives 0xc3
// 0xa9. It does no checking, so String must have refused or paired surrogates first.
void AppendUtf8(std::string &out, unsigned long code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// Keeps a reference to the text, which must outlive it. The position never moves back, so one
// Reader serves one call of Object.
class Reader {
public:
    explicit Reader(const std::string &text) : m_text(text) {}

    bool Object(JsonObject &object)
    {
        if (!Take('{'))
            return Fail("expected {");
        // The empty object is handled apart, because after a comma the loop insists on another key
        // and so refuses "{"a":1,}".
        if (Take('}'))
            return End();
        for (;;) {
            std::string key;
            JsonValue value;
            if (!String(key))
                return false;
            if (!Take(':'))
                return Fail("expected :");
            if (!Value(value))
                return false;
            // Checked before storing, so the first value stays in place and keys never lists a
            // name twice.
            if (object.Has(key))
                return Fail("key twice: " + key);
            object.keys.push_back(key);
            object.values[key] = value;
            if (Take('}'))
                return End();
            if (!Take(','))
                return Fail("expected , or }");
        }
    }

    std::string error;

private:
    // Only spaces and tabs may follow the closing brace. A line that ends in a carriage return
    // therefore fails here.
    bool End()
    {
        SkipSpace();
        return m_pos == m_text.size() || Fail("text after the object");
    }

    // Returns false so that callers can report and leave in one statement. The offset is the
    // current position, which is already past the offending character where that was consumed.
    bool Fail(const std::string &message)
    {
        error = message + " at " + std::to_string(m_pos);
        return false;
    }

    void SkipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
    }

    bool Take(char c)
    {
        SkipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Tries null, then a string, and takes anything else as a number, so true, false, arrays and
    // nested objects end as "bad number".
    bool Value(JsonValue &value)
    {
        SkipSpace();
        if (m_text.compare(m_pos, 4, "null") == 0) {
            m_pos += 4;
            value.kind = JsonValue::Null;
            return true;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            value.kind = JsonValue::String;
            return String(value.text);
        }
        const size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        const size_t digits = m_pos;
        while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        // The first test also guards the second, which reads m_text[digits]. "0" and "-0" pass,
        // "01" does not.
        if (m_pos == digits || (m_text[digits] == '0' && m_pos - digits > 1))
            return Fail("bad number");
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            const size_t fraction = ++m_pos;
            while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos])))
                ++m_pos;
            if (m_pos == fraction)
                return Fail("bad fraction");
        }
        value.kind = JsonValue::Number;
        value.text = m_text.substr(start, m_pos - start);
        value.number = std::strtod(value.text.c_str(), nullptr);
        return true;
    }

    bool Hex4(unsigned long &code)
    {
        // The position never exceeds the size, so this cannot wrap, and the loop below can read
        // four characters without further checks.
        if (m_text.size() - m_pos < 4)
            return Fail("short \\u");
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<unsigned long>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<unsigned long>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<unsigned long>(c - 'A' + 10);
            else
                return Fail("bad \\u digit");
        }
        return true;
    }

    bool String(std::string &out)
    {
        // Take skips blanks before the opening quote only. From here on characters are read
        // directly, so blanks inside the string are kept.
        if (!Take('"'))
            return Fail("expected a string");
        for (;;) {
            if (m_pos >= m_text.size())
                return Fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return Fail("raw control character");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_pos >= m_text.size())
                return Fail("lone backslash");
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned long code = 0;
                if (!Hex4(code))
                    return false;
                if (code >= 0xdc00 && code <= 0xdfff)
                    return Fail("lone low surrogate");
                if (code >= 0xd800 && code <= 0xdbff) {
                    unsigned long low = 0;
                    if (m_text.compare(m_pos, 2, "\\u") != 0)
                        return Fail("lone high surrogate");
                    m_pos += 2;
                    if (!Hex4(low) || low < 0xdc00 || low > 0xdfff)
                        return Fail("lone high surrogate");
                    // Each half carries ten bits above 0x10000: d83d and de00 give 0x10000 +
                    // 0xf400 + 0x200 = 0x1f600.
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return Fail("bad escape");
            }
        }
    }

    const std::string &m_text;
    size_t m_pos = 0;
};

} // namespace

const JsonValue &JsonObject::At(const std::string &key) const
{
    // EXPECT_NE does not stop the test, so a reference to something lasting is still needed; the
    // static serves as a Null value with empty text.
    static const JsonValue missing;
    const auto found = values.find(key);
    EXPECT_NE(found, values.end()) << "no key " << key;
    return found == values.end() ? missing : found->second;
}

bool ParseJsonObject(const std::string &line, JsonObject &object, std::string &error)
{
    // Clears what an earlier call left, which would otherwise count as repeated keys. After a
    // failure the object can still hold the members read before the fault.
    object = JsonObject();
    // Must come before the Reader, whose String copies bytes from 0x80 up unchecked.
    if (!IsValidUtf8(line)) {
        error = "not valid UTF-8";
        return false;
    }
    Reader reader(line);
    if (!reader.Object(object)) {
        error = reader.error;
        return false;
    }
    return true;
}

std::vector<JsonObject> ParseJsonLines(const std::string &text)
{
    std::vector<JsonObject> objects;
    size_t start = 0;
    // Text after the last newline is dropped: "{}\n{" yields one object. A blank line is passed on
    // and fails for want of a brace.
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        JsonObject object;
        std::string error;
        // A bad line is reported and skipped, so the result can be shorter than the number of
        // lines, and indexes then shift.
        if (ParseJsonObject(line, object, error))
            objects.push_back(object);
        else
            ADD_FAILURE() << error << ": " << line;
    }
    return objects;
}
