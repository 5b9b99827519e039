#pragma once
// The metamethods: a table or userdata finds them in its delegate chain, an instance in its class,
// which keeps them apart from its members (see SQClass::metamethods).
enum SQMetaMethod {
  MT_ADD,
  MT_SUB,
  MT_MUL,
  MT_DIV,
  MT_UNM,
  MT_MODULO,
  MT_SET,
  MT_GET,
  MT_TYPEOF,
  MT_NEXTI,
  MT_CMP,
  MT_CALL,
  MT_CLONED,
  MT_NEWSLOT,
  MT_DELSLOT,
  MT_TOSTRING,
  MT_NEWMEMBER,
  MT_INHERITED,
  MT_LAST
};
