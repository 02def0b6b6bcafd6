#pragma once
// A parsed query expression, before anything is looked up: identifiers stay text,
// so the parser needs no world and the routes resolve names when they build the
// query. Positions are byte offsets into the expression, for error messages.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ecs::rest {

enum class RefKind {
    Name,     // a dotted path: "Position", "flecs.core.ChildOf"
    Variable, // "$name"; the source of a term without one is the variable "this"
    Wildcard, // "*"
    Any,      // "_"
    Number,   // "#<number>": an entity by index; "#0" is no entity
};

// An entity, variable or wildcard in a term, with the traversal written after it.
struct QueryRef {
    RefKind kind = RefKind::Name;
    std::string name{};       // Name: the path; Variable: the name without '$'
    std::uint64_t number = 0; // Number only
    bool self = false;        // "|self"
    bool up = false;          // "|up", "|up Rel"
    std::string upRelation{}; // Rel of "up Rel"; empty for plain "up"
    std::size_t position = 0;

    bool operator==(const QueryRef &) const = default;
};

enum class TermAccess { Default, In, Out, InOut, None }; // "[in]", "[out]", "[inout]", "[none]"
enum class TermOperator { And, Not, Optional };          // "", "!", "?"
enum class Predicate {
    None,
    Equal, // $var == "text": the entity with that name, or "#<number>"
    Match, // $var ~= "text": entities whose name contains the text
};

struct QueryTerm {
    TermAccess access = TermAccess::Default;
    TermOperator oper = TermOperator::And;
    // The id: "first" alone, or the pair (first, second) for "(A, B)" and "A(src, B)".
    // Unused for predicates.
    QueryRef first;
    std::optional<QueryRef> second;
    // Where the id is matched: the variable "this" unless written as "A(src)".
    QueryRef source{.kind = RefKind::Variable, .name = "this"};
    bool sourceWritten = false;
    // For predicates the variable is `source` and the quoted text is `text`.
    Predicate predicate = Predicate::None;
    std::string text;
    std::size_t position = 0;

    bool operator==(const QueryTerm &) const = default;
};

// The term as the library writes it in messages: "Position($this)",
// "[none] ?flecs.core.ChildOf(_, $this)", "$this ~= \"text\"".
std::string formatTerm(const QueryTerm &term);
std::string formatRef(const QueryRef &ref);

} // namespace ecs::rest
