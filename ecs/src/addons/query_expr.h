#pragma once
// Query expressions for ecs_query_desc_t.expr: the parsed expression (rest/query_parser.h)
// with its names resolved in the world, as the terms of a query description.

#include <flecs.h>

#include <string>
#include <vector>

namespace ecs::rest {

// Fills desc->terms from `expr`, and `termTexts` (unless null) with each term as
// written out in messages ("Nutr($this)"). On failure returns false and sets `error`
// to the reason followed by the expression and the term at fault, e.g.
// "unresolved identifier 'Nutr'\nexpr: Nutr\n > Nutr($this)\n".
//
// Variable names and name-filter texts in the terms point at storage of the calling
// thread that stays valid until the next call on that thread, which is long enough
// for ecs_query_init to take its copies.
bool parseQueryExpression(ecs_world_t *world, const char *expr, ecs_query_desc_t *desc,
                          std::vector<std::string> *termTexts, std::string *error);

} // namespace ecs::rest
