#pragma once

// The table of script functions the host hands to layout plug-ins. A plug-in links no script runtime of
// its own: it receives this object from the layout environment (under the name "Vosk_SquirrelAPI"),
// asks it for the interface below with QueryInterface, and makes every script call through it.
//
// Layout (x86-64, C layout, fixed: plug-ins built against it depend on every offset):
//   0    operations      QueryInterface, AddRef, Release, in that order
//   8    referenceCount  i32, starts at 0 (4 bytes of padding follow)
//   16   152 function pointers, one per script API function in the order below; an unused entry is null
//        and keeps the place of a function this runtime version does not have.
//
// This header needs only the runtime's public headers, for the function types; nothing is linked.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "squirrel.h"
#include "sqstdaux.h"
#include "sqstdio.h"

namespace Vosk {

// A 16-byte interface identifier, compared byte for byte.
struct InterfaceId {
  std::uint8_t bytes[16];
};

// {BA966F89-810D-4A31-A5CD-6A2EA1A546C7}, as it lies in memory.
inline constexpr InterfaceId kSquirrelAPIId = {
    {0x89, 0x6F, 0x96, 0xBA, 0x0D, 0x81, 0x31, 0x4A, 0xA5, 0xCD, 0x6A, 0x2E, 0xA1, 0xA5, 0x46, 0xC7}};

inline bool operator==(const InterfaceId& a, const InterfaceId& b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

struct SquirrelAPI;

struct SquirrelAPIOperations {
  // 0 with *out = the object (no reference added) for kSquirrelAPIId; -1 with *out untouched otherwise.
  std::int32_t (*QueryInterface)(SquirrelAPI* self, const InterfaceId* id, void** out);
  // The new count.
  std::int32_t (*AddRef)(SquirrelAPI* self);
  // The new count; at a count of 1 the object is freed and the result is 0.
  std::int32_t (*Release)(SquirrelAPI* self);
};

inline constexpr std::size_t kSquirrelAPIEntryCount = 152;

struct SquirrelAPI {
  const SquirrelAPIOperations* operations;
  std::int32_t referenceCount;

  // Virtual machine (6-11: unused)
  decltype(&::sq_open) sq_open;
  decltype(&::sq_newthread) sq_newthread;
  decltype(&::sq_seterrorhandler) sq_seterrorhandler;
  decltype(&::sq_close) sq_close;
  decltype(&::sq_setforeignptr) sq_setforeignptr;
  decltype(&::sq_getforeignptr) sq_getforeignptr;
  void* unused6;
  void* unused7;
  void* unused8;
  void* unused9;
  void* unused10;
  void* unused11;
  decltype(&::sq_setprintfunc) sq_setprintfunc;
  decltype(&::sq_getprintfunc) sq_getprintfunc;
  decltype(&::sq_geterrorfunc) sq_geterrorfunc;
  decltype(&::sq_suspendvm) sq_suspendvm;
  decltype(&::sq_wakeupvm) sq_wakeupvm;
  decltype(&::sq_getvmstate) sq_getvmstate;
  decltype(&::sq_getversion) sq_getversion;
  // Compiler
  decltype(&::sq_compile) sq_compile;
  decltype(&::sq_compilebuffer) sq_compilebuffer;
  decltype(&::sq_enabledebuginfo) sq_enabledebuginfo;
  decltype(&::sq_notifyallexceptions) sq_notifyallexceptions;
  decltype(&::sq_setcompilererrorhandler) sq_setcompilererrorhandler;
  // Stack
  decltype(&::sq_push) sq_push;
  decltype(&::sq_pop) sq_pop;
  decltype(&::sq_poptop) sq_poptop;
  decltype(&::sq_remove) sq_remove;
  decltype(&::sq_gettop) sq_gettop;
  decltype(&::sq_settop) sq_settop;
  decltype(&::sq_reservestack) sq_reservestack;
  decltype(&::sq_cmp) sq_cmp;
  decltype(&::sq_move) sq_move;
  // Making objects (40-41: unused)
  decltype(&::sq_newuserdata) sq_newuserdata;
  decltype(&::sq_newtable) sq_newtable;
  decltype(&::sq_newtableex) sq_newtableex;
  decltype(&::sq_newarray) sq_newarray;
  decltype(&::sq_newclosure) sq_newclosure;
  decltype(&::sq_setparamscheck) sq_setparamscheck;
  decltype(&::sq_bindenv) sq_bindenv;
  void* unused40;
  void* unused41;
  // Pushing values (48: unused)
  decltype(&::sq_pushstring) sq_pushstring;
  decltype(&::sq_pushfloat) sq_pushfloat;
  decltype(&::sq_pushinteger) sq_pushinteger;
  decltype(&::sq_pushbool) sq_pushbool;
  decltype(&::sq_pushuserpointer) sq_pushuserpointer;
  decltype(&::sq_pushnull) sq_pushnull;
  void* unused48;
  // Reading values (67: unused)
  decltype(&::sq_gettype) sq_gettype;
  decltype(&::sq_typeof) sq_typeof;
  decltype(&::sq_getsize) sq_getsize;
  decltype(&::sq_gethash) sq_gethash;
  decltype(&::sq_getbase) sq_getbase;
  decltype(&::sq_instanceof) sq_instanceof;
  decltype(&::sq_tostring) sq_tostring;
  decltype(&::sq_tobool) sq_tobool;
  decltype(&::sq_getstring) sq_getstring;
  decltype(&::sq_getinteger) sq_getinteger;
  decltype(&::sq_getfloat) sq_getfloat;
  decltype(&::sq_getbool) sq_getbool;
  decltype(&::sq_getthread) sq_getthread;
  decltype(&::sq_getuserpointer) sq_getuserpointer;
  decltype(&::sq_getuserdata) sq_getuserdata;
  decltype(&::sq_settypetag) sq_settypetag;
  decltype(&::sq_gettypetag) sq_gettypetag;
  decltype(&::sq_setreleasehook) sq_setreleasehook;
  void* unused67;
  // Functions, classes and instances
  decltype(&::sq_getscratchpad) sq_getscratchpad;
  decltype(&::sq_getfunctioninfo) sq_getfunctioninfo;
  decltype(&::sq_getclosureinfo) sq_getclosureinfo;
  decltype(&::sq_getclosurename) sq_getclosurename;
  decltype(&::sq_setnativeclosurename) sq_setnativeclosurename;
  decltype(&::sq_setinstanceup) sq_setinstanceup;
  decltype(&::sq_getinstanceup) sq_getinstanceup;
  decltype(&::sq_setclassudsize) sq_setclassudsize;
  decltype(&::sq_newclass) sq_newclass;
  decltype(&::sq_createinstance) sq_createinstance;
  decltype(&::sq_setattributes) sq_setattributes;
  decltype(&::sq_getattributes) sq_getattributes;
  decltype(&::sq_getclass) sq_getclass;
  decltype(&::sq_weakref) sq_weakref;
  decltype(&::sq_getdefaultdelegate) sq_getdefaultdelegate;
  decltype(&::sq_getmemberhandle) sq_getmemberhandle;
  decltype(&::sq_getbyhandle) sq_getbyhandle;
  decltype(&::sq_setbyhandle) sq_setbyhandle;
  // Tables, arrays and slots
  decltype(&::sq_pushroottable) sq_pushroottable;
  decltype(&::sq_pushregistrytable) sq_pushregistrytable;
  decltype(&::sq_pushconsttable) sq_pushconsttable;
  decltype(&::sq_setroottable) sq_setroottable;
  decltype(&::sq_setconsttable) sq_setconsttable;
  decltype(&::sq_newslot) sq_newslot;
  decltype(&::sq_deleteslot) sq_deleteslot;
  decltype(&::sq_set) sq_set;
  decltype(&::sq_get) sq_get;
  decltype(&::sq_rawget) sq_rawget;
  decltype(&::sq_rawset) sq_rawset;
  decltype(&::sq_rawdeleteslot) sq_rawdeleteslot;
  decltype(&::sq_newmember) sq_newmember;
  decltype(&::sq_rawnewmember) sq_rawnewmember;
  decltype(&::sq_arrayappend) sq_arrayappend;
  decltype(&::sq_arraypop) sq_arraypop;
  decltype(&::sq_arrayresize) sq_arrayresize;
  decltype(&::sq_arrayreverse) sq_arrayreverse;
  decltype(&::sq_arrayremove) sq_arrayremove;
  decltype(&::sq_arrayinsert) sq_arrayinsert;
  decltype(&::sq_setdelegate) sq_setdelegate;
  decltype(&::sq_getdelegate) sq_getdelegate;
  decltype(&::sq_clone) sq_clone;
  decltype(&::sq_setfreevariable) sq_setfreevariable;
  decltype(&::sq_next) sq_next;
  decltype(&::sq_getweakrefval) sq_getweakrefval;
  decltype(&::sq_clear) sq_clear;
  // Calls and errors
  decltype(&::sq_call) sq_call;
  decltype(&::sq_resume) sq_resume;
  decltype(&::sq_getlocal) sq_getlocal;
  decltype(&::sq_getcallee) sq_getcallee;
  decltype(&::sq_getfreevariable) sq_getfreevariable;
  decltype(&::sq_throwerror) sq_throwerror;
  decltype(&::sq_throwobject) sq_throwobject;
  decltype(&::sq_reseterror) sq_reseterror;
  decltype(&::sq_getlasterror) sq_getlasterror;
  // Object handles (134: unused)
  decltype(&::sq_getstackobj) sq_getstackobj;
  decltype(&::sq_pushobject) sq_pushobject;
  decltype(&::sq_addref) sq_addref;
  decltype(&::sq_release) sq_release;
  decltype(&::sq_getrefcount) sq_getrefcount;
  decltype(&::sq_resetobject) sq_resetobject;
  decltype(&::sq_objtostring) sq_objtostring;
  decltype(&::sq_objtobool) sq_objtobool;
  decltype(&::sq_objtointeger) sq_objtointeger;
  decltype(&::sq_objtofloat) sq_objtofloat;
  decltype(&::sq_objtouserpointer) sq_objtouserpointer;
  decltype(&::sq_getobjtypetag) sq_getobjtypetag;
  void* unused134;
  // Garbage collection, serialisation, memory, debugging (145-147: unused)
  decltype(&::sq_collectgarbage) sq_collectgarbage;
  decltype(&::sq_resurrectunreachable) sq_resurrectunreachable;
  decltype(&::sq_writeclosure) sq_writeclosure;
  decltype(&::sq_readclosure) sq_readclosure;
  decltype(&::sq_malloc) sq_malloc;
  decltype(&::sq_realloc) sq_realloc;
  decltype(&::sq_free) sq_free;
  decltype(&::sq_stackinfos) sq_stackinfos;
  decltype(&::sq_setdebughook) sq_setdebughook;
  decltype(&::sq_setnativedebughook) sq_setnativedebughook;
  void* unused145;
  void* unused146;
  void* unused147;
  // Standard library (149: unused). The io library's registration also guards the file functions it
  // adds, as the host guards its own.
  decltype(&::sqstd_register_iolib) sqstd_register_iolib;
  void* unused149;
  decltype(&::sqstd_seterrorhandlers) sqstd_seterrorhandlers;
  decltype(&::sqstd_printcallstack) sqstd_printcallstack;

  std::int32_t QueryInterface(const InterfaceId& id, void** out) {
    return operations->QueryInterface(this, &id, out);
  }
  std::int32_t AddRef() { return operations->AddRef(this); }
  std::int32_t Release() { return operations->Release(this); }
};

static_assert(sizeof(void*) == 8, "the table's offsets are those of a 64-bit process");
static_assert(std::is_standard_layout_v<SquirrelAPI>);
static_assert(offsetof(SquirrelAPI, operations) == 0);
static_assert(offsetof(SquirrelAPI, referenceCount) == 8);
static_assert(offsetof(SquirrelAPI, sq_open) == 16);
static_assert(offsetof(SquirrelAPI, sq_pushstring) == 16 + 42 * 8);
static_assert(offsetof(SquirrelAPI, sq_collectgarbage) == 16 + 135 * 8);
static_assert(offsetof(SquirrelAPI, sqstd_printcallstack) == 16 + 151 * 8);
static_assert(sizeof(SquirrelAPI) == 16 + kSquirrelAPIEntryCount * 8);

}  // namespace Vosk
