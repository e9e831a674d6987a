#pragma once
// The peer plug-ins of the host that the plug-in looks up with find_plugin, as stand-ins that record what
// they are handed. Each peer answers only its own operation (the vertices morph base: setup_morph_base; the
// follow joint: do_it); any other call is a protocol fault. The Bullet physics, IK, alternative bone joint and
// vertices morph joint plug-ins are only looked up, never called.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/counted.h"
#include "qz/uuid.h"
#include "qzsdk/kavri_interface.h"

namespace kavri {

class host;

enum class peer_kind { bullet, ik, alternative_bone_joint, morph_base, morph_joint, follow_joint };

struct known_peer {
  std::string_view name;  // as the command-line host's --with names it
  std::string_view identifier;
  peer_kind kind;
};

// Every peer plug-in the stand-in knows, by name and identifier.
std::span<const known_peer> known_peers();
const known_peer* find_known_peer(std::string_view name);
const known_peer* find_known_peer(const qz::uuid_class& identifier);

// "8 hex digits-4-4-4-12" into four words (hyphens skipped; exactly 32 hex digits). Throws
// std::invalid_argument otherwise.
qz::uuid_class parse_uuid(std::string_view text);
// The canonical upper-case hyphenated text.
std::string format_uuid(const qz::uuid_class& id);

// The importer interface identifier of the host's SDK.
qz::uuid_class importer_iid();

struct follow_request_record {
  qzsdk::scene_interface* scene = nullptr;
  qzsdk::scene_interface* scene_again = nullptr;
  std::array<std::uint8_t, 32> bytes{};  // the request as handed over
  std::int32_t command = 0;              // int32 at 0
  std::uint64_t source_part = 0;         // 8-byte pointer at 8
  std::uint64_t target_part = 0;         // 8-byte pointer at 16
  float ratio = 0;                       // float at 24
};

class peer_plugin final : public qzsdk::plugin_peer_interface, public arena_object {
 public:
  peer_plugin(kavri::host& owner, qz::uuid_class identifier);
  ~peer_plugin() override = default;

  void setup_morph_base(qzsdk::polygon_mesh_class* base_mesh, void* aux = nullptr) override;
  int do_it(qzsdk::scene_interface* scene, qzsdk::scene_interface* scene_again, void* request,
            void* aux = nullptr) override;

  const qz::uuid_class& identifier() const { return identifier_; }
  std::optional<peer_kind> kind() const { return kind_; }
  const std::vector<qzsdk::polygon_mesh_class*>& morph_bases() const { return morph_bases_; }
  const std::vector<follow_request_record>& requests() const { return requests_; }

 private:
  kavri::host& host_;
  qz::uuid_class identifier_;
  std::optional<peer_kind> kind_;
  std::vector<qzsdk::polygon_mesh_class*> morph_bases_;
  std::vector<follow_request_record> requests_;
};

}  // namespace kavri
