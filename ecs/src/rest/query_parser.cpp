/*
 * Parses a comma-separated query expression into QueryTerm values by recursive descent over a
 * single byte cursor. The Parser records only the first error, with its position, and run()
 * discards every term once an error is set. Each term is read as an optional access modifier, an
 * optional '!' or '?', and then a predicate, a parenthesised pair, or a reference that may be
 * followed by arguments. QueryParseError::text shows the message with the expression and a caret
 * under the failing character.
 */
#include "query_parser.h"

#include <limits>

namespace ecs::rest {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes 0x80 and above count as identifier characters, so UTF-8 names pass whole. '.' allows
// dotted paths.
bool isIdentifierChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == '.' ||
           c == '-' || u >= 0x80;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // "A, B" gives two terms, and "A," gives one because nothing after the comma ends the
    // expression. "A B" fails at B with "expected ','".
    QueryParseResult run() {
        QueryParseResult result;
        for (;;) {
            // Nothing at all, or nothing after the last comma, ends the expression.
            skipSpace();
            if (atEnd()) break;
            QueryTerm term;
            if (!parseTerm(term)) break;
            result.terms.push_back(std::move(term));
            skipSpace();
            if (atEnd()) break;
            if (peek() != ',') {
                fail("expected ',' or the end of the expression");
                break;
            }
            ++pos_;
        }
        if (error_) {
            // Any error makes the result carry only the error, never a partial list of terms.
            result.terms.clear();
            result.error = std::move(error_);
        }
        return result;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    bool lookingAt(std::string_view token) const { return text_.substr(pos_).starts_with(token); }

    void skipSpace() {
        while (!atEnd() && isSpace(text_[pos_])) ++pos_;
    }

    bool fail(std::string message) { return failAt(pos_, std::move(message)); }
    // Only the first error is kept, so a later failure cannot replace it. Returning false lets
    // callers write `return fail(...)`.
    bool failAt(std::size_t position, std::string message) {
        if (!error_) error_ = QueryParseError{std::move(message), position, std::string(text_)};
        return false;
    }

    bool expect(char c) {
        skipSpace();
        if (peek() != c) return fail(std::string("expected '") + c + "'");
        ++pos_;
        return true;
    }

    std::string_view readIdentifier() {
        const std::size_t start = pos_;
        while (!atEnd() && isIdentifierChar(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    bool parseTerm(QueryTerm &term) {
        skipSpace();
        term.position = pos_;
        // An empty term fails here; for example, "A,,B" fails at the second comma.
        if (atEnd() || peek() == ',') return fail("expected a term");
        if (peek() == '[' && !parseAccess(term)) return false;
        skipSpace();
        if (peek() == '!' || peek() == '?') {
            term.oper = peek() == '!' ? TermOperator::Not : TermOperator::Optional;
            ++pos_;
            skipSpace();
        }
        // parsePredicate restores the position when '$' is not followed by a comparison, so "$x"
        // alone is parsed as a reference. If it fails after the comparison, error_ is set and the
        // term ends.
        if (peek() == '$' && parsePredicate(term)) return true;
        if (error_) return false;
        // "(A, B)": first takes no traversal, while second may.
        if (peek() == '(') return parsePair(term);
        if (!parseRef(term.first, false, false)) return false;
        skipSpace();
        // "A(src)" or "A(src, B)".
        if (peek() == '(') return parseArguments(term);
        return true;
    }

    bool parseAccess(QueryTerm &term) {
        ++pos_;
        skipSpace();
        const std::size_t start = pos_;
        const std::string_view word = readIdentifier();
        if (word == "in") {
            term.access = TermAccess::In;
        } else if (word == "out") {
            term.access = TermAccess::Out;
        } else if (word == "inout") {
            term.access = TermAccess::InOut;
        } else if (word == "none") {
            term.access = TermAccess::None;
        } else {
            return failAt(start, "unknown access modifier '" + std::string(word) + "'");
        }
        // expect skips spaces, so "[ in ]" is accepted.
        return expect(']');
    }

    // "$var == "text"" or "$var ~= "text"". Leaves the position untouched and returns
    // false when the variable is not followed by a comparison.
    bool parsePredicate(QueryTerm &term) {
        const std::size_t start = pos_;
        ++pos_;
        const std::string_view name = readIdentifier();
        skipSpace();
        // If the name is empty or no comparison follows, nothing is consumed, and the term is
        // parsed again as a reference.
        const bool equal = lookingAt("==");
        if (name.empty() || (!equal && !lookingAt("~="))) {
            pos_ = start;
            return false;
        }
        pos_ += 2;
        skipSpace();
        if (peek() != '"') return fail("expected a quoted string");
        const std::size_t quote = pos_++;
        std::string text;
        for (;;) {
            if (atEnd()) return failAt(quote, "unterminated string");
            const char c = text_[pos_++];
            if (c == '"') break;
            // A backslash takes the next byte literally, so \" puts a quote in the text. A
            // backslash that is the last byte stays, and the missing quote is then reported at the
            // opening quote.
            if (c == '\\' && !atEnd()) {
                text += text_[pos_++];
            } else {
                text += c;
            }
        }
        term.predicate = equal ? Predicate::Equal : Predicate::Match;
        // The source's position points at the '$'.
        term.source = QueryRef{.kind = RefKind::Variable, .name = std::string(name), .position = start};
        term.sourceWritten = true;
        term.text = std::move(text);
        return true;
    }

    bool parsePair(QueryTerm &term) {
        ++pos_;
        skipSpace();
        if (!parseRef(term.first, false, false)) return false;
        if (!expect(',')) return false;
        skipSpace();
        term.second.emplace();
        if (!parseRef(*term.second, true, false)) return false;
        return expect(')');
    }

    bool parseArguments(QueryTerm &term) {
        ++pos_;
        skipSpace();
        // Only the source may be a traversal alone: "Position(self|up)" makes the source $this
        // with self and up set.
        if (!parseRef(term.source, true, true)) return false;
        term.sourceWritten = true;
        skipSpace();
        if (peek() == ',') {
            ++pos_;
            skipSpace();
            term.second.emplace();
            if (!parseRef(*term.second, true, false)) return false;
        }
        return expect(')');
    }

    // A reference; with `traversal`, "|self" and "|up" may follow it, and with
    // `traversalAlone` the reference may be only a traversal ("self|up"), which then
    // applies to $this.
    bool parseRef(QueryRef &ref, bool traversal, bool traversalAlone) {
        // Every field is reset, so the default $this source is fully replaced by what is written.
        ref = QueryRef{};
        ref.position = pos_;
        const char c = peek();
        if (c == '$') {
            ++pos_;
            ref.kind = RefKind::Variable;
            ref.name = readIdentifier();
            if (ref.name.empty()) return fail("expected a variable name");
        } else if (c == '*') {
            ++pos_;
            ref.kind = RefKind::Wildcard;
        } else if (c == '#') {
            ++pos_;
            ref.kind = RefKind::Number;
            if (!parseNumber(ref.number)) return false;
        } else if (isIdentifierChar(c)) {
            const std::string_view word = readIdentifier();
            // For example, "Position(up ChildOf)" gives source $this with up and relation ChildOf.
            // The cursor is rewound so parseTraversal reads the word again.
            if (traversalAlone && isTraversalWord(word)) {
                pos_ = ref.position;
                ref.kind = RefKind::Variable;
                ref.name = "this";
                return parseTraversal(ref);
            }
            // '_' is an identifier character, so only a lone "_" is Any, while "_x" is a name.
            if (word == "_") {
                ref.kind = RefKind::Any;
            } else {
                ref.name = word;
            }
        } else {
            return fail(atEnd() ? "expected an identifier" : std::string("unexpected '") + c + "'");
        }
        skipSpace();
        if (peek() != '|') return true;
        // A traversal after the first id, as in "A|self(B)", fails; only sources and seconds
        // accept one.
        if (!traversal) return fail("traversal is only allowed for a source or target");
        ++pos_;
        skipSpace();
        return parseTraversal(ref);
    }

    // "self" or "up" used as a whole source, e.g. "Position(self|up)".
    bool isTraversalWord(std::string_view word) {
        if (word != "self" && word != "up") return false;
        std::size_t next = pos_;
        while (next < text_.size() && isSpace(text_[next])) ++next;
        const char after = next < text_.size() ? text_[next] : '\0';
        // "self" counts as a traversal only before '|', ')' or ','. "up" also counts before '(' or
        // an identifier, for the "up(Rel)" and "up Rel" forms.
        return after == '|' || after == ')' || after == ',' ||
               (word == "up" && (after == '(' || isIdentifierChar(after)));
    }

    // One or more traversal words joined by '|'.
    bool parseTraversal(QueryRef &ref) {
        for (;;) {
            const std::size_t start = pos_;
            const std::string_view word = readIdentifier();
            if (word == "self") {
                ref.self = true;
            } else if (word == "up") {
                ref.up = true;
                skipSpace();
                // Both "up(Rel)" and "up Rel" set upRelation. A plain "up" leaves it empty.
                if (peek() == '(') {
                    ++pos_;
                    skipSpace();
                    const std::size_t relationStart = pos_;
                    ref.upRelation = readIdentifier();
                    if (ref.upRelation.empty()) return failAt(relationStart, "expected a relationship");
                    if (!expect(')')) return false;
                } else if (const std::string_view relation = readIdentifier(); !relation.empty()) {
                    ref.upRelation = relation; // "up ChildOf"
                }
            } else {
                return failAt(start, word.empty() ? std::string("expected 'self' or 'up'")
                                                  : "unknown traversal '" + std::string(word) + "'");
            }
            skipSpace();
            if (peek() != '|') return true;
            ++pos_;
            skipSpace();
        }
    }

    bool parseNumber(std::uint64_t &number) {
        const std::size_t start = pos_;
        if (!isDigit(peek())) return fail("expected a number after '#'");
        number = 0;
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        while (isDigit(peek())) {
            const auto digit = static_cast<std::uint64_t>(peek() - '0');
            // The check runs before multiplying: number > (max - digit) / 10 means number * 10 +
            // digit would exceed max. "#18446744073709551615" fits, while "#18446744073709551616"
            // fails at the first digit.
            if (number > (max - digit) / 10) return failAt(start, "number out of range");
            number = number * 10 + digit;
            ++pos_;
        }
        // A number running into identifier characters, such as "#12abc", is rejected rather than
        // split.
        if (isIdentifierChar(peek())) return fail("expected a number after '#'");
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::optional<QueryParseError> error_;
};

// Columns count characters, not bytes, so the marker sits under the fault in a
// terminal showing UTF-8.
std::size_t columnOf(std::string_view text, std::size_t position) {
    std::size_t column = 0;
    for (std::size_t i = 0; i < position && i < text.size(); ++i) {
        // Counts every byte that is not a continuation byte (10xxxxxx). For example, in "é="
        // position 2 gives column 1.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }
    return column;
}

} // namespace

std::string QueryParseError::text() const {
    const std::size_t column = columnOf(expression, position);
    std::string shown = expression;
    // Line breaks and tabs would move the marker away from the fault.
    for (char &c : shown) {
        // Control bytes are replaced one for one, so the byte positions and the columns stay
        // aligned.
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    std::string out = message + " at column " + std::to_string(column + 1) + "\nexpr: " + shown + "\n";
    // "expr: " is six characters wide, so 6 + column spaces put the caret under the character
    // reported as column + 1.
    out.append(6 + column, ' ');
    out += "^\n";
    return out;
}

// Each call gets a fresh Parser, so no cursor or error carries over between expressions.
QueryParseResult parseQuery(std::string_view expression) { return Parser(expression).run(); }

} // namespace ecs::rest
