/*
 * Keeps a fixed table of peer plug-ins and records the calls a peer receives. Identifier text and
 * its four-word form are converted by parse_uuid and format_uuid; the lookup by identifier goes
 * through parse_uuid, and the peer_plugin constructor uses that lookup to settle which kind the
 * peer is. The kind then decides which of the two operations is accepted: a call passes the host's
 * gate, then the kind check, and only then is it stored in the peer's own lists.
 */
#include "host/peers.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/host.h"

namespace kavri {

namespace {

constexpr known_peer peers[] = {
    {"bullet", "AFC29716-3C03-418A-9C7F-7541631DB70C", peer_kind::bullet},
    {"ik", "DE9BEF50-7E5A-4B60-954D-624415F8E6C5", peer_kind::ik},
    {"alternative_bone_joint", "D1B5FB93-F807-4FE8-A1EC-3421ADB6684C", peer_kind::alternative_bone_joint},
    {"morph_base", "D2E91516-2DC7-43E8-BD20-03C0E77205C2", peer_kind::morph_base},
    {"morph_joint", "712B0022-FD63-43E3-A308-1D9FF4561FEC", peer_kind::morph_joint},
    {"follow_joint", "99754D12-67C2-425a-8500-875836A2462D", peer_kind::follow_joint},
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::span<const known_peer> known_peers() {
  // The span views a static table, so it and the pointers from find_known_peer stay valid for the
  // whole run.
  return peers;
}

const known_peer* find_known_peer(std::string_view name) {
  for (const known_peer& p : peers)
    if (p.name == name) return &p;
  return nullptr;
}

const known_peer* find_known_peer(const qz::uuid_class& identifier) {
  // Table texts are parsed and compared as words, so the case of their hex digits doesn't matter.
  for (const known_peer& p : peers)
    if (parse_uuid(p.identifier) == identifier) return &p;
  return nullptr;
}

qz::uuid_class parse_uuid(std::string_view text) {
  std::uint32_t words[4] = {0, 0, 0, 0};
  int digits = 0;
  for (char c : text) {
    if (c == '-') continue;
    const int v = hex_value(c);
    // The digit limit must be tested before the write: a 33rd digit would index words[4], past the
    // array.
    if (v < 0 || digits >= 32) throw std::invalid_argument("not an identifier: " + std::string(text));
    // Eight digits fill one word, highest first: "1A" gives 0x1, then 0x1A.
    words[digits / 8] = (words[digits / 8] << 4) | static_cast<std::uint32_t>(v);
    ++digits;
  }
  if (digits != 32) throw std::invalid_argument("not an identifier: " + std::string(text));
  return {words[0], words[1], words[2], words[3]};
}

std::string format_uuid(const qz::uuid_class& id) {
  char text[40];
  // The middle words are split in half: 0x3C03418A prints as 3C03-418A. The text takes 36
  // characters plus the terminator.
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%04X%08X", id.data1, id.data2 >> 16, id.data2 & 0xFFFFu,
                id.data3 >> 16, id.data3 & 0xFFFFu, id.data4);
  return text;
}

qz::uuid_class importer_iid() {
  return parse_uuid("50E47D61-8922-11D1-9A00-00C04FCC9C26");
}

peer_plugin::peer_plugin(kavri::host& owner, qz::uuid_class identifier) : host_(owner), identifier_(identifier) {
  // An unknown identifier leaves kind_ empty, which compares unequal to every peer_kind, so both
  // operations fault.
  if (const known_peer* p = find_known_peer(identifier)) kind_ = p->kind;
}

void peer_plugin::setup_morph_base(qzsdk::polygon_mesh_class* base_mesh, void* aux) {
  host_.gate().check("plugin_peer_interface::setup_morph_base", aux);
  if (kind_ != peer_kind::morph_base)
    host_.protocol_fault("setup_morph_base on the peer " + format_uuid(identifier_));
  morph_bases_.push_back(base_mesh);
}

int peer_plugin::do_it(qzsdk::scene_interface* scene, qzsdk::scene_interface* scene_again, void* request,
                       void* aux) {
  host_.gate().check("plugin_peer_interface::do_it", aux);
  if (kind_ != peer_kind::follow_joint) host_.protocol_fault("do_it on the peer " + format_uuid(identifier_));
  if (!request) host_.protocol_fault("do_it without a request");
  follow_request_record r;
  r.scene = scene;
  r.scene_again = scene_again;
  // Copies a fixed 32 bytes, so the caller's request must be at least that long. The fields are
  // then read from the copy with memcpy, which needs no alignment.
  std::memcpy(r.bytes.data(), request, r.bytes.size());
  std::memcpy(&r.command, r.bytes.data() + 0, 4);
  std::memcpy(&r.source_part, r.bytes.data() + 8, 8);
  std::memcpy(&r.target_part, r.bytes.data() + 16, 8);
  std::memcpy(&r.ratio, r.bytes.data() + 24, 4);
  requests_.push_back(r);
  return 0;
}

}  // namespace kavri
