#pragma once
// The JSON of a query's results, as GET /query answers it:
//
//   {"field_info":[...], "query_info":{"vars":[...], "terms":[...]}, "type_info":{...},
//    "results":[{"parent":"a", "name":"b", "id":12, "doc":{"label":"b"},
//                "vars":{"base":"Prefab"},
//                "fields":{"is_set":[...], "ids":[...], "sources":[...], "values":[...]}}]}
//
// One result per matched entity. `is_set` appears when a term is optional or
// negated, `ids` when a term's id has a wildcard or variable, `sources` when a term
// is matched somewhere other than on the entity itself, `values` when a field
// carries data (0 for each value the library cannot show). With `table` a result
// shows the entity's own "tags", "pairs" and "components" in place of "fields". A
// query without terms selects nothing.

#include <flecs.h>

#include <cstdint>
#include <string>

#include "json_writer.h"

namespace ecs::rest {

struct QueryJsonOptions {
    bool values = true;
    bool fields = true;
    bool results = true;
    bool entityIds = false;
    bool fullPaths = true;
    bool doc = false;
    bool queryInfo = false;
    bool fieldInfo = false;
    bool typeInfo = false;
    bool table = false;
    std::uint64_t offset = 0;
    std::uint64_t limit = 1000; // results at most
};

std::string queryJson(const ecs_world_t *world, const ecs_query_t *query, const QueryJsonOptions &options);

} // namespace ecs::rest
