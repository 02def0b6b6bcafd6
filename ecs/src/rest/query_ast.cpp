/*
 * Writes parsed query terms back as text. A reference is written as its kind marker and name, then
 * its traversal suffixes. A term is written as its access, its operator, and then either a
 * predicate or an id with its source and optional second.
 */
#include "query_ast.h"

namespace ecs::rest {

std::string formatRef(const QueryRef &ref) {
    std::string out;
    switch (ref.kind) {
    case RefKind::Name: out = ref.name; break;
    case RefKind::Variable: out = "$" + ref.name; break;
    case RefKind::Wildcard: out = "*"; break;
    case RefKind::Any: out = "_"; break;
    // For example, number 42 gives "#42", and a variable x with self and up ChildOf gives
    // "$x|self|up ChildOf".
    case RefKind::Number: out = "#" + std::to_string(ref.number); break;
    }
    if (ref.self) out += "|self";
    if (ref.up) {
        out += "|up";
        if (!ref.upRelation.empty()) out += " " + ref.upRelation;
    }
    return out;
}

std::string formatTerm(const QueryTerm &term) {
    std::string out;
    switch (term.access) {
    case TermAccess::Default: break;
    case TermAccess::In: out = "[in] "; break;
    case TermAccess::Out: out = "[out] "; break;
    case TermAccess::InOut: out = "[inout] "; break;
    case TermAccess::None: out = "[none] "; break;
    }
    if (term.oper == TermOperator::Not) out += '!';
    if (term.oper == TermOperator::Optional) out += '?';
    if (term.predicate != Predicate::None) {
        out += formatRef(term.source);
        out += term.predicate == Predicate::Equal ? " == \"" : " ~= \"";
        for (char c : term.text) {
            // Quotes and backslashes get a backslash, matching the parser's rule that a backslash
            // takes the next byte literally.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        // A predicate prints only its source and its quoted text; first and second are not
        // written.
        return out + '"';
    }
    out += formatRef(term.first);
    out += '(';
    out += formatRef(term.source);
    if (term.second) out += ", " + formatRef(*term.second);
    // For example, an Optional term with first Position and the default source gives
    // "?Position($this)".
    return out + ')';
}

} // namespace ecs::rest
