// /query, by expression or by the name of a query or system.
#include <limits>

#include "../addon_api.h"
#include "query_json.h"
#include "route_support.h"

namespace ecs::rest {
namespace {

// Reads each boolean flag, where only the exact text "true" counts as true, and the two numbers.
// On a malformed number it returns nullopt and names the parameter in badParameter; limit is the
// name reported when both are bad.
std::optional<QueryJsonOptions> queryOptions(const HttpRequest &request, std::string &badParameter) {
    QueryJsonOptions options;
    options.values = option(request, "values", true);
    options.fields = option(request, "fields", true);
    options.results = option(request, "results", true);
    options.entityIds = option(request, "entity_ids", false);
    options.fullPaths = option(request, "full_paths", true);
    options.doc = option(request, "doc", false);
    options.queryInfo = option(request, "query_info", false);
    options.fieldInfo = option(request, "field_info", false);
    options.typeInfo = option(request, "type_info", false);
    options.table = option(request, "table", false);
    const auto offset = numberOption(request, "offset", 0);
    // The default comes from QueryJsonOptions, so a missing limit keeps the 1000-result cap.
    const auto limit = numberOption(request, "limit", options.limit);
    if (!offset) badParameter = "offset";
    if (!limit) badParameter = "limit";
    if (!offset || !limit) return std::nullopt;
    options.offset = *offset;
    // Only limit is remapped this way; offset is used exactly as given.
    options.limit = *limit != 0 ? *limit : std::numeric_limits<std::uint64_t>::max(); // 0: no limit
    return options;
}

// The name is looked up as an entity path. It fails with 404 when nothing has that name and with
// 400 when the entity holds no query. The query belongs to its entity and is not freed here.
HttpReply namedQuery(ecs_world_t *world, const HttpRequest &request, const std::string &name,
                     const QueryJsonOptions &options) {
    const ecs_entity_t entity = ecs_lookup(world, name.c_str());
    if (entity == 0) return failure(request, 404, "unresolved identifier '" + name + "'");
    const ecs_query_t *query = ecs_query_get(world, entity);
    if (query == nullptr) return failure(request, 400, "resolved identifier '" + name + "' is not a query");
    return jsonReply(queryJson(world, query, options));
}

// Builds a temporary query from the expression and finalises it once the JSON text is rendered,
// since the reply keeps only that text.
HttpReply expressionQuery(ecs_world_t *world, const HttpRequest &request, const std::string &expr,
                          const QueryJsonOptions &options) {
    ecs_query_desc_t desc{};
    desc.expr = expr.c_str();
    ecs_query_t *query = ecs_query_init(world, &desc);
    if (query == nullptr) {
        std::string error = ecs_query_error(world);
        // Errors that already carry an "expr:" line, as parseQueryExpression writes them, are kept
        // as they are. Others get the expression appended, so every failure shows it.
        if (error.find("\nexpr: ") == std::string::npos) error += "\nexpr: " + expr + "\n";
        return failure(request, 400, error);
    }
    HttpReply reply = jsonReply(queryJson(world, query, options));
    ecs_query_fini(query);
    return reply;
}

} // namespace

// Options are checked first, so a bad offset or limit fails before any lookup. name takes
// precedence over expr when both are given.
HttpReply getQuery(ecs_world_t *world, const HttpRequest &request) {
    std::string badParameter;
    const std::optional<QueryJsonOptions> options = queryOptions(request, badParameter);
    if (!options) return failure(request, 400, "invalid value for parameter '" + badParameter + "'");
    if (const std::string *name = request.param("name")) return namedQuery(world, request, *name, *options);
    if (const std::string *expr = request.param("expr")) return expressionQuery(world, request, *expr, *options);
    return missingParameter(request, "expr");
}

} // namespace ecs::rest
