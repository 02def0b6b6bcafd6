/*
 * Writes an entity's "doc" object: the label is its (DocDescription, Name) text when set, else
 * entityLabel; brief, detail, link and color follow only where their description exists.
 */
#include "doc_json.h"

#include "id_text.h"

namespace ecs::rest {
namespace {

// Null both when the pair is absent and when its text is null, so either way the member is left
// out.
const char *description(const ecs_world_t *world, ecs_entity_t entity, ecs_entity_t kind) {
    const void *value = ecs_get_mut_id(world, entity, ecs_pair(ecs_id(EcsDocDescription), kind));
    return value != nullptr ? static_cast<const EcsDocDescription *>(value)->value : nullptr;
}

} // namespace

void writeDoc(JsonWriter &json, const ecs_world_t *world, ecs_entity_t entity) {
    json.key("doc").beginObject();
    if (const char *label = description(world, entity, EcsName)) {
        json.key("label").string(label);
    } else {
        json.key("label").string(entityLabel(world, entity));
    }
    const std::pair<const char *, ecs_entity_t> members[] = {
        {"brief", EcsDocBrief}, {"detail", EcsDocDetail}, {"link", EcsDocLink}, {"color", EcsDocColor}};
    for (const auto &[key, kind] : members) {
        if (const char *text = description(world, entity, kind)) json.key(key).string(text);
    }
    json.endObject();
}

} // namespace ecs::rest
