/*
 * Turns a query expression into the term array of an ecs_query_desc_t. parseQuery reads the text,
 * the term count is checked against FLECS_TERM_COUNT_MAX, and TermResolver then fills one
 * ecs_term_t per parsed term, looking names up in the world. Names that terms point at live in a
 * thread-local deque that each parse clears first, so they stay valid only until the next parse on
 * the same thread; the query must be created from desc before that. Every failure writes a message
 * that quotes the expression, and for an unresolved term also the term as formatTerm prints it.
 */
#include "query_expr.h"

#include <deque>
#include <limits>
#include <string_view>

#include "rest/query_parser.h"

namespace ecs::rest {
namespace {

// Strings the terms point at until ecs_query_init has copied what it keeps. A deque
// never moves its elements, so earlier pointers survive later additions.
thread_local std::deque<std::string> termStrings;

// The returned pointer stays valid until parseQueryExpression next clears the deque on this
// thread.
const char *keep(std::string text) { return termStrings.emplace_back(std::move(text)).c_str(); }

// Default and any value the switch does not name both give EcsInOutDefault.
std::int16_t inoutOf(TermAccess access) {
    switch (access) {
    case TermAccess::In: return EcsIn;
    case TermAccess::Out: return EcsOut;
    case TermAccess::InOut: return EcsInOut;
    case TermAccess::None: return EcsInOutNone;
    case TermAccess::Default: break;
    }
    return EcsInOutDefault;
}

// And and any unnamed value give EcsAnd.
std::int16_t operOf(TermOperator oper) {
    switch (oper) {
    case TermOperator::Not: return EcsNot;
    case TermOperator::Optional: return EcsOptional;
    case TermOperator::And: break;
    }
    return EcsAnd;
}

class TermResolver {
public:
    explicit TermResolver(ecs_world_t *world) : world_(world) {}

    // Why the last term could not be resolved, after a false return.
    const std::string &error() const { return error_; }

    // out is reset first, so a term never keeps fields from the slot's earlier contents.
    bool resolve(const QueryTerm &in, ecs_term_t &out) {
        out = ecs_term_t{};
        out.inout = inoutOf(in.access);
        out.oper = operOf(in.oper);
        // A predicate term is always (EcsPredEq or EcsPredMatch, name) on its source; in.first and
        // in.second are not read.
        if (in.predicate != Predicate::None) {
            out.first.id = in.predicate == Predicate::Equal ? EcsPredEq : EcsPredMatch;
            out.second.id = EcsIsName;
            out.second.name = keep(in.text);
            return ref(in.source, out.src);
        }
        if (!ref(in.first, out.first)) return false;
        if (in.second && !ref(*in.second, out.second)) return false;
        if (in.second && in.second->self) out.second.id |= EcsSelf; // "$base|self": the target as is
        if (!ref(in.source, out.src)) return false;
        // Traversal applies to where the id is looked for: the source.
        if (in.source.self) out.src.id |= EcsSelf;
        if (in.source.up) out.src.id |= EcsUp;
        // The traversal relationship is looked up by name, and an unknown name fails the term.
        if (!in.source.upRelation.empty()) {
            out.trav = ecs_lookup(world_, in.source.upRelation.c_str());
            if (out.trav == 0) {
                error_ = "unresolved traversal relationship '" + in.source.upRelation + "'";
                return false;
            }
        }
        return true;
    }

private:
    // On failure the error is recorded here and 0 returned, which ref() treats as a failed
    // reference.
    ecs_entity_t lookup(const std::string &name) {
        const ecs_entity_t entity = ecs_lookup(world_, name.c_str());
        if (entity == 0) unresolved(name);
        return entity;
    }

    void unresolved(const std::string &name) { error_ = "unresolved identifier '" + name + "'"; }

    bool ref(const QueryRef &in, ecs_term_ref_t &out) {
        out = ecs_term_ref_t{};
        switch (in.kind) {
        case RefKind::Name: out.id = lookup(in.name); return out.id != 0;
        case RefKind::Variable:
            // "this" is the built-in variable; any other variable keeps its name in termStrings
            // for the term to point at.
            if (in.name == "this") {
                out.id = EcsThis | EcsIsVariable;
            } else {
                out.id = EcsIsVariable;
                out.name = keep(in.name);
            }
            return true;
        case RefKind::Wildcard: out.id = EcsWildcard; return true;
        case RefKind::Any: out.id = EcsAny; return true;
        case RefKind::Number:
            if (in.number == 0) {
                out.id = EcsIsEntity; // no entity: "(ChildOf, #0)" is "has no parent"
                return true;
            }
            // Numbers above the 32-bit range stay 0 and are reported as "#<number>" unresolved;
            // "#563" resolves only if entity 563 is alive.
            if (in.number <= std::numeric_limits<std::uint32_t>::max()) {
                out.id = ecs_get_alive(world_, in.number);
            }
            if (out.id == 0) unresolved("#" + std::to_string(in.number));
            return out.id != 0;
        }
        // Reached only for a kind that the switch does not list.
        return false;
    }

    ecs_world_t *world_;
    std::string error_;
};

} // namespace

bool parseQueryExpression(ecs_world_t *world, const char *expr, ecs_query_desc_t *desc,
                          std::vector<std::string> *termTexts, std::string *error) {
    // Clearing here ends the life of every name kept for the previous expression on this thread.
    termStrings.clear();
    // A null expression is parsed as empty text.
    const std::string_view text = expr != nullptr ? expr : "";
    const QueryParseResult parsed = parseQuery(text);
    if (!parsed.ok()) {
        *error = parsed.error->text();
        return false;
    }
    // Checked before resolving, because desc->terms holds only FLECS_TERM_COUNT_MAX slots.
    if (parsed.terms.size() > FLECS_TERM_COUNT_MAX) {
        *error =
            "too many terms (at most " + std::to_string(FLECS_TERM_COUNT_MAX) + ")\nexpr: " + std::string(text) + "\n";
        return false;
    }
    TermResolver resolver(world);
    // Every slot is reset, so the slots after the last parsed term hold no leftover terms.
    for (std::size_t i = 0; i < FLECS_TERM_COUNT_MAX; ++i) desc->terms[i] = ecs_term_t{};
    // Filled for all parsed terms before any is resolved, so it is complete even when resolution
    // fails.
    if (termTexts != nullptr) {
        termTexts->clear();
        for (const QueryTerm &term : parsed.terms) termTexts->push_back(formatTerm(term));
    }
    // The first term that fails stops the loop; terms before it stay filled in desc.
    for (std::size_t i = 0; i < parsed.terms.size(); ++i) {
        if (!resolver.resolve(parsed.terms[i], desc->terms[i])) {
            *error = resolver.error() + "\nexpr: " + std::string(text) + "\n > " + formatTerm(parsed.terms[i]) + "\n";
            return false;
        }
    }
    return true;
}

} // namespace ecs::rest
