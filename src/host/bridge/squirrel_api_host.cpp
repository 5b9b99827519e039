#include "host/bridge/squirrel_api_host.h"

#include <atomic>
#include <new>

#include "host/script/script_file_guard.h"

namespace Vosk {

namespace {

std::atomic<SquirrelAPI*> g_published{nullptr};

std::int32_t QueryInterfaceOf(SquirrelAPI* self, const InterfaceId* id, void** out) {
  if (id == nullptr || out == nullptr || !(*id == kSquirrelAPIId)) return -1;
  *out = self;
  return 0;
}

std::int32_t AddRefOf(SquirrelAPI* self) { return ++self->referenceCount; }

std::int32_t ReleaseOf(SquirrelAPI* self) {
  if (self->referenceCount != 1) return --self->referenceCount;
  // The host frees the published object itself at shutdown: it must not find it a second time.
  SquirrelAPI* expected = self;
  g_published.compare_exchange_strong(expected, nullptr);
  delete self;
  return 0;
}

constexpr SquirrelAPIOperations kOperations = {&QueryInterfaceOf, &AddRefOf, &ReleaseOf};

}  // namespace

SQRESULT RegisterGuardedIoLib(HSQUIRRELVM vm) {
  if (SQ_FAILED(::sqstd_register_iolib(vm))) return SQ_ERROR;
  Torvan::ScriptHost::GuardFileFunctionsIn(vm, -1);
  return SQ_OK;
}

SquirrelAPI* CreateSquirrelAPI() {
  auto* api = new SquirrelAPI{};
  api->operations = &kOperations;
  api->referenceCount = 0;
  api->sq_open = &::sq_open;
  api->sq_newthread = &::sq_newthread;
  api->sq_seterrorhandler = &::sq_seterrorhandler;
  api->sq_close = &::sq_close;
  api->sq_setforeignptr = &::sq_setforeignptr;
  api->sq_getforeignptr = &::sq_getforeignptr;
  api->sq_setprintfunc = &::sq_setprintfunc;
  api->sq_getprintfunc = &::sq_getprintfunc;
  api->sq_geterrorfunc = &::sq_geterrorfunc;
  api->sq_suspendvm = &::sq_suspendvm;
  api->sq_wakeupvm = &::sq_wakeupvm;
  api->sq_getvmstate = &::sq_getvmstate;
  api->sq_getversion = &::sq_getversion;
  api->sq_compile = &::sq_compile;
  api->sq_compilebuffer = &::sq_compilebuffer;
  api->sq_enabledebuginfo = &::sq_enabledebuginfo;
  api->sq_notifyallexceptions = &::sq_notifyallexceptions;
  api->sq_setcompilererrorhandler = &::sq_setcompilererrorhandler;
  api->sq_push = &::sq_push;
  api->sq_pop = &::sq_pop;
  api->sq_poptop = &::sq_poptop;
  api->sq_remove = &::sq_remove;
  api->sq_gettop = &::sq_gettop;
  api->sq_settop = &::sq_settop;
  api->sq_reservestack = &::sq_reservestack;
  api->sq_cmp = &::sq_cmp;
  api->sq_move = &::sq_move;
  api->sq_newuserdata = &::sq_newuserdata;
  api->sq_newtable = &::sq_newtable;
  api->sq_newtableex = &::sq_newtableex;
  api->sq_newarray = &::sq_newarray;
  api->sq_newclosure = &::sq_newclosure;
  api->sq_setparamscheck = &::sq_setparamscheck;
  api->sq_bindenv = &::sq_bindenv;
  api->sq_pushstring = &::sq_pushstring;
  api->sq_pushfloat = &::sq_pushfloat;
  api->sq_pushinteger = &::sq_pushinteger;
  api->sq_pushbool = &::sq_pushbool;
  api->sq_pushuserpointer = &::sq_pushuserpointer;
  api->sq_pushnull = &::sq_pushnull;
  api->sq_gettype = &::sq_gettype;
  api->sq_typeof = &::sq_typeof;
  api->sq_getsize = &::sq_getsize;
  api->sq_gethash = &::sq_gethash;
  api->sq_getbase = &::sq_getbase;
  api->sq_instanceof = &::sq_instanceof;
  api->sq_tostring = &::sq_tostring;
  api->sq_tobool = &::sq_tobool;
  api->sq_getstring = &::sq_getstring;
  api->sq_getinteger = &::sq_getinteger;
  api->sq_getfloat = &::sq_getfloat;
  api->sq_getbool = &::sq_getbool;
  api->sq_getthread = &::sq_getthread;
  api->sq_getuserpointer = &::sq_getuserpointer;
  api->sq_getuserdata = &::sq_getuserdata;
  api->sq_settypetag = &::sq_settypetag;
  api->sq_gettypetag = &::sq_gettypetag;
  api->sq_setreleasehook = &::sq_setreleasehook;
  api->sq_getscratchpad = &::sq_getscratchpad;
  api->sq_getfunctioninfo = &::sq_getfunctioninfo;
  api->sq_getclosureinfo = &::sq_getclosureinfo;
  api->sq_getclosurename = &::sq_getclosurename;
  api->sq_setnativeclosurename = &::sq_setnativeclosurename;
  api->sq_setinstanceup = &::sq_setinstanceup;
  api->sq_getinstanceup = &::sq_getinstanceup;
  api->sq_setclassudsize = &::sq_setclassudsize;
  api->sq_newclass = &::sq_newclass;
  api->sq_createinstance = &::sq_createinstance;
  api->sq_setattributes = &::sq_setattributes;
  api->sq_getattributes = &::sq_getattributes;
  api->sq_getclass = &::sq_getclass;
  api->sq_weakref = &::sq_weakref;
  api->sq_getdefaultdelegate = &::sq_getdefaultdelegate;
  api->sq_getmemberhandle = &::sq_getmemberhandle;
  api->sq_getbyhandle = &::sq_getbyhandle;
  api->sq_setbyhandle = &::sq_setbyhandle;
  api->sq_pushroottable = &::sq_pushroottable;
  api->sq_pushregistrytable = &::sq_pushregistrytable;
  api->sq_pushconsttable = &::sq_pushconsttable;
  api->sq_setroottable = &::sq_setroottable;
  api->sq_setconsttable = &::sq_setconsttable;
  api->sq_newslot = &::sq_newslot;
  api->sq_deleteslot = &::sq_deleteslot;
  api->sq_set = &::sq_set;
  api->sq_get = &::sq_get;
  api->sq_rawget = &::sq_rawget;
  api->sq_rawset = &::sq_rawset;
  api->sq_rawdeleteslot = &::sq_rawdeleteslot;
  api->sq_newmember = &::sq_newmember;
  api->sq_rawnewmember = &::sq_rawnewmember;
  api->sq_arrayappend = &::sq_arrayappend;
  api->sq_arraypop = &::sq_arraypop;
  api->sq_arrayresize = &::sq_arrayresize;
  api->sq_arrayreverse = &::sq_arrayreverse;
  api->sq_arrayremove = &::sq_arrayremove;
  api->sq_arrayinsert = &::sq_arrayinsert;
  api->sq_setdelegate = &::sq_setdelegate;
  api->sq_getdelegate = &::sq_getdelegate;
  api->sq_clone = &::sq_clone;
  api->sq_setfreevariable = &::sq_setfreevariable;
  api->sq_next = &::sq_next;
  api->sq_getweakrefval = &::sq_getweakrefval;
  api->sq_clear = &::sq_clear;
  api->sq_call = &::sq_call;
  api->sq_resume = &::sq_resume;
  api->sq_getlocal = &::sq_getlocal;
  api->sq_getcallee = &::sq_getcallee;
  api->sq_getfreevariable = &::sq_getfreevariable;
  api->sq_throwerror = &::sq_throwerror;
  api->sq_throwobject = &::sq_throwobject;
  api->sq_reseterror = &::sq_reseterror;
  api->sq_getlasterror = &::sq_getlasterror;
  api->sq_getstackobj = &::sq_getstackobj;
  api->sq_pushobject = &::sq_pushobject;
  api->sq_addref = &::sq_addref;
  api->sq_release = &::sq_release;
  api->sq_getrefcount = &::sq_getrefcount;
  api->sq_resetobject = &::sq_resetobject;
  api->sq_objtostring = &::sq_objtostring;
  api->sq_objtobool = &::sq_objtobool;
  api->sq_objtointeger = &::sq_objtointeger;
  api->sq_objtofloat = &::sq_objtofloat;
  api->sq_objtouserpointer = &::sq_objtouserpointer;
  api->sq_getobjtypetag = &::sq_getobjtypetag;
  api->sq_collectgarbage = &::sq_collectgarbage;
  api->sq_resurrectunreachable = &::sq_resurrectunreachable;
  api->sq_writeclosure = &::sq_writeclosure;
  api->sq_readclosure = &::sq_readclosure;
  api->sq_malloc = &::sq_malloc;
  api->sq_realloc = &::sq_realloc;
  api->sq_free = &::sq_free;
  api->sq_stackinfos = &::sq_stackinfos;
  api->sq_setdebughook = &::sq_setdebughook;
  api->sq_setnativedebughook = &::sq_setnativedebughook;
  api->sqstd_register_iolib = &RegisterGuardedIoLib;
  api->sqstd_seterrorhandlers = &::sqstd_seterrorhandlers;
  api->sqstd_printcallstack = &::sqstd_printcallstack;
  return api;
}

void FreeSquirrelAPI(SquirrelAPI* api) { delete api; }

void PublishSquirrelAPI(SquirrelAPI* api) {
  if (api != nullptr) api->AddRef();
  g_published.store(api);
}

SquirrelAPI* PublishedSquirrelAPI() { return g_published.load(); }

SquirrelAPI* TakePublishedSquirrelAPI() { return g_published.exchange(nullptr); }

}  // namespace Vosk
