// Must not compile: a callback that takes an empty type (a tag) as `T&`. Built by
// ctest with one of the forms selected; the refusal must be the library's own.
#include <flecs.h>

struct Tag {};
struct Value {
    int v;
};

int main() {
    flecs::world world;
#if defined(FORM_SYSTEM)
    world.system<Value, Tag>().each([](Value &, Tag &) {});
#elif defined(FORM_SYSTEM_ENTITY)
    world.system<const Tag>().each([](flecs::entity, Tag &) {});
#elif defined(FORM_QUERY)
    world.query<Value, Tag>().each([](flecs::iter &, size_t, Value &, Tag &) {});
#endif
}
