#pragma once
// The query expression language of the REST interface:
//
//   expression := [ term { "," term } [ "," ] ]
//   term       := [ "[" access "]" ] [ "!" | "?" ] ( id | predicate )
//   id         := ref [ "(" source [ "," ref ] ")" ]  |  "(" ref "," ref ")"
//   source     := ref  |  traversal
//   ref        := ( path | "$" name | "*" | "_" | "#" number ) { "|" traversal }
//   traversal  := "self" | "up" [ path | "(" path ")" ]   (joined by "|")
//   predicate  := "$" name ( "==" | "~=" ) "\"" text "\""
//
// with spaces allowed between tokens. Parsing is one left-to-right pass without
// recursion, so an expression of any length costs linear time and constant stack.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query_ast.h"

namespace ecs::rest {

struct QueryParseError {
    std::string message;  // "expected ')'"
    std::size_t position; // byte offset of the fault
    std::string expression;

    // "<message> at column <n>\nexpr: <expression>\n<marker>^\n", the marker under
    // the fault.
    std::string text() const;
};

struct QueryParseResult {
    std::vector<QueryTerm> terms;
    std::optional<QueryParseError> error;

    bool ok() const { return !error; }
};

QueryParseResult parseQuery(std::string_view expression);

} // namespace ecs::rest
