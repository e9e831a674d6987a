#include "plugin/identifiers.h"

// Every identifier is a constant expression, so the whole table is in place when the library is mapped and no
// other static initialiser can see an unset word.
constinit const qz::uuid_class ormo_importer_uuid = parse_uuid_text("AC8878BD-E5ED-4FD5-8C43-29B7970C7912");
constinit const qz::uuid_class vmd_importer_uuid = parse_uuid_text("F18D8C58-A002-44B2-A9EC-3A1D5C210E02");
constinit const qz::uuid_class alternative_bone_joint_uuid =
    parse_uuid_text("D1B5FB93-F807-4FE8-A1EC-3421ADB6684C");
constinit const qz::uuid_class vertices_morph_base_uuid = parse_uuid_text("D2E91516-2DC7-43E8-BD20-03C0E77205C2");
constinit const qz::uuid_class vertices_morph_joint_uuid = parse_uuid_text("712B0022-FD63-43E3-A308-1D9FF4561FEC");
constinit const qz::uuid_class follow_joint_uuid = parse_uuid_text("99754D12-67C2-425a-8500-875836A2462D");
constinit const qz::uuid_class kavri_bullet_uuid = parse_uuid_text("AFC29716-3C03-418A-9C7F-7541631DB70C");
constinit const qz::uuid_class kavri_bullet_rigid_uuid = parse_uuid_text("042BC3E0-CEB3-4DD4-90EB-83E782D795E0");
constinit const qz::uuid_class kavri_bullet_modify_uuid = parse_uuid_text("10A768C2-6DBB-43DE-9E3C-E17217E3CA47");
constinit const qz::uuid_class ik_uuid = parse_uuid_text("DE9BEF50-7E5A-4B60-954D-624415F8E6C5");
// One character short: the records of the IK plug-in carry the words this text parses to, so it stays as it is.
constinit const qz::uuid_class ik_root_uuid = parse_uuid_text("08863152-0406-4FA8-5B3-B9AADEBECD67");
constinit const qz::uuid_class host_attribute_uuid = {0x00000000u, 0x53B811D9u, 0xBCFF000Au, 0x95BACEB2u};
constinit const qz::uuid_class importer_iid = {0x50E47D61u, 0x892211D1u, 0x9A0000C0u, 0x4FCC9C26u};

constinit const qz::vec3 vec0 = {0.0f, 0.0f, 0.0f};
