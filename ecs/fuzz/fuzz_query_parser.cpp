// Any bytes as a query expression: the parser must neither crash nor report a
// position outside the input, and what it accepts must read back the same once
// formatted, which holds the parser and the term formatter to one language.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rest/query_parser.h"

namespace {

using namespace ecs::rest;

// Positions and whether the source was written out are lost in formatting.
QueryTerm comparable(QueryTerm term) {
    term.position = 0;
    term.sourceWritten = false;
    term.first.position = 0;
    term.source.position = 0;
    if (term.second) term.second->position = 0;
    return term;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view expression(reinterpret_cast<const char *>(data), size);
    const QueryParseResult result = parseQuery(expression);
    if (!result.ok()) {
        if (result.error->position > size || result.error->text().empty()) std::abort();
        return 0;
    }
    std::string formatted;
    for (const QueryTerm &term : result.terms) {
        if (term.position > size) std::abort();
        if (!formatted.empty()) formatted += ", ";
        formatted += formatTerm(term);
    }
    const QueryParseResult again = parseQuery(formatted);
    if (!again.ok() || again.terms.size() != result.terms.size()) std::abort();
    for (std::size_t i = 0; i < result.terms.size(); ++i) {
        if (comparable(again.terms[i]) != comparable(result.terms[i])) std::abort();
    }
    return 0;
}
