#include "host/bridge/squirrel_api_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Every entry of the plug-in table as plug-ins index it, written out from the interface's definition:
// the position, the function's name and its address (null entries keep the places of functions this
// runtime version does not have).
struct Entry {
  int index;
  const char* name;
  void* address;
};
const Entry kEntries[] = {
    {0, "sq_open", reinterpret_cast<void*>(&::sq_open)},
    {1, "sq_newthread", reinterpret_cast<void*>(&::sq_newthread)},
    {2, "sq_seterrorhandler", reinterpret_cast<void*>(&::sq_seterrorhandler)},
    {3, "sq_close", reinterpret_cast<void*>(&::sq_close)},
    {4, "sq_setforeignptr", reinterpret_cast<void*>(&::sq_setforeignptr)},
    {5, "sq_getforeignptr", reinterpret_cast<void*>(&::sq_getforeignptr)},
    {6, nullptr, nullptr},
    {7, nullptr, nullptr},
    {8, nullptr, nullptr},
    {9, nullptr, nullptr},
    {10, nullptr, nullptr},
    {11, nullptr, nullptr},
    {12, "sq_setprintfunc", reinterpret_cast<void*>(&::sq_setprintfunc)},
    {13, "sq_getprintfunc", reinterpret_cast<void*>(&::sq_getprintfunc)},
    {14, "sq_geterrorfunc", reinterpret_cast<void*>(&::sq_geterrorfunc)},
    {15, "sq_suspendvm", reinterpret_cast<void*>(&::sq_suspendvm)},
    {16, "sq_wakeupvm", reinterpret_cast<void*>(&::sq_wakeupvm)},
    {17, "sq_getvmstate", reinterpret_cast<void*>(&::sq_getvmstate)},
    {18, "sq_getversion", reinterpret_cast<void*>(&::sq_getversion)},
    {19, "sq_compile", reinterpret_cast<void*>(&::sq_compile)},
    {20, "sq_compilebuffer", reinterpret_cast<void*>(&::sq_compilebuffer)},
    {21, "sq_enabledebuginfo", reinterpret_cast<void*>(&::sq_enabledebuginfo)},
    {22, "sq_notifyallexceptions", reinterpret_cast<void*>(&::sq_notifyallexceptions)},
    {23, "sq_setcompilererrorhandler", reinterpret_cast<void*>(&::sq_setcompilererrorhandler)},
    {24, "sq_push", reinterpret_cast<void*>(&::sq_push)},
    {25, "sq_pop", reinterpret_cast<void*>(&::sq_pop)},
    {26, "sq_poptop", reinterpret_cast<void*>(&::sq_poptop)},
    {27, "sq_remove", reinterpret_cast<void*>(&::sq_remove)},
    {28, "sq_gettop", reinterpret_cast<void*>(&::sq_gettop)},
    {29, "sq_settop", reinterpret_cast<void*>(&::sq_settop)},
    {30, "sq_reservestack", reinterpret_cast<void*>(&::sq_reservestack)},
    {31, "sq_cmp", reinterpret_cast<void*>(&::sq_cmp)},
    {32, "sq_move", reinterpret_cast<void*>(&::sq_move)},
    {33, "sq_newuserdata", reinterpret_cast<void*>(&::sq_newuserdata)},
    {34, "sq_newtable", reinterpret_cast<void*>(&::sq_newtable)},
    {35, "sq_newtableex", reinterpret_cast<void*>(&::sq_newtableex)},
    {36, "sq_newarray", reinterpret_cast<void*>(&::sq_newarray)},
    {37, "sq_newclosure", reinterpret_cast<void*>(&::sq_newclosure)},
    {38, "sq_setparamscheck", reinterpret_cast<void*>(&::sq_setparamscheck)},
    {39, "sq_bindenv", reinterpret_cast<void*>(&::sq_bindenv)},
    {40, nullptr, nullptr},
    {41, nullptr, nullptr},
    {42, "sq_pushstring", reinterpret_cast<void*>(&::sq_pushstring)},
    {43, "sq_pushfloat", reinterpret_cast<void*>(&::sq_pushfloat)},
    {44, "sq_pushinteger", reinterpret_cast<void*>(&::sq_pushinteger)},
    {45, "sq_pushbool", reinterpret_cast<void*>(&::sq_pushbool)},
    {46, "sq_pushuserpointer", reinterpret_cast<void*>(&::sq_pushuserpointer)},
    {47, "sq_pushnull", reinterpret_cast<void*>(&::sq_pushnull)},
    {48, nullptr, nullptr},
    {49, "sq_gettype", reinterpret_cast<void*>(&::sq_gettype)},
    {50, "sq_typeof", reinterpret_cast<void*>(&::sq_typeof)},
    {51, "sq_getsize", reinterpret_cast<void*>(&::sq_getsize)},
    {52, "sq_gethash", reinterpret_cast<void*>(&::sq_gethash)},
    {53, "sq_getbase", reinterpret_cast<void*>(&::sq_getbase)},
    {54, "sq_instanceof", reinterpret_cast<void*>(&::sq_instanceof)},
    {55, "sq_tostring", reinterpret_cast<void*>(&::sq_tostring)},
    {56, "sq_tobool", reinterpret_cast<void*>(&::sq_tobool)},
    {57, "sq_getstring", reinterpret_cast<void*>(&::sq_getstring)},
    {58, "sq_getinteger", reinterpret_cast<void*>(&::sq_getinteger)},
    {59, "sq_getfloat", reinterpret_cast<void*>(&::sq_getfloat)},
    {60, "sq_getbool", reinterpret_cast<void*>(&::sq_getbool)},
    {61, "sq_getthread", reinterpret_cast<void*>(&::sq_getthread)},
    {62, "sq_getuserpointer", reinterpret_cast<void*>(&::sq_getuserpointer)},
    {63, "sq_getuserdata", reinterpret_cast<void*>(&::sq_getuserdata)},
    {64, "sq_settypetag", reinterpret_cast<void*>(&::sq_settypetag)},
    {65, "sq_gettypetag", reinterpret_cast<void*>(&::sq_gettypetag)},
    {66, "sq_setreleasehook", reinterpret_cast<void*>(&::sq_setreleasehook)},
    {67, nullptr, nullptr},
    {68, "sq_getscratchpad", reinterpret_cast<void*>(&::sq_getscratchpad)},
    {69, "sq_getfunctioninfo", reinterpret_cast<void*>(&::sq_getfunctioninfo)},
    {70, "sq_getclosureinfo", reinterpret_cast<void*>(&::sq_getclosureinfo)},
    {71, "sq_getclosurename", reinterpret_cast<void*>(&::sq_getclosurename)},
    {72, "sq_setnativeclosurename", reinterpret_cast<void*>(&::sq_setnativeclosurename)},
    {73, "sq_setinstanceup", reinterpret_cast<void*>(&::sq_setinstanceup)},
    {74, "sq_getinstanceup", reinterpret_cast<void*>(&::sq_getinstanceup)},
    {75, "sq_setclassudsize", reinterpret_cast<void*>(&::sq_setclassudsize)},
    {76, "sq_newclass", reinterpret_cast<void*>(&::sq_newclass)},
    {77, "sq_createinstance", reinterpret_cast<void*>(&::sq_createinstance)},
    {78, "sq_setattributes", reinterpret_cast<void*>(&::sq_setattributes)},
    {79, "sq_getattributes", reinterpret_cast<void*>(&::sq_getattributes)},
    {80, "sq_getclass", reinterpret_cast<void*>(&::sq_getclass)},
    {81, "sq_weakref", reinterpret_cast<void*>(&::sq_weakref)},
    {82, "sq_getdefaultdelegate", reinterpret_cast<void*>(&::sq_getdefaultdelegate)},
    {83, "sq_getmemberhandle", reinterpret_cast<void*>(&::sq_getmemberhandle)},
    {84, "sq_getbyhandle", reinterpret_cast<void*>(&::sq_getbyhandle)},
    {85, "sq_setbyhandle", reinterpret_cast<void*>(&::sq_setbyhandle)},
    {86, "sq_pushroottable", reinterpret_cast<void*>(&::sq_pushroottable)},
    {87, "sq_pushregistrytable", reinterpret_cast<void*>(&::sq_pushregistrytable)},
    {88, "sq_pushconsttable", reinterpret_cast<void*>(&::sq_pushconsttable)},
    {89, "sq_setroottable", reinterpret_cast<void*>(&::sq_setroottable)},
    {90, "sq_setconsttable", reinterpret_cast<void*>(&::sq_setconsttable)},
    {91, "sq_newslot", reinterpret_cast<void*>(&::sq_newslot)},
    {92, "sq_deleteslot", reinterpret_cast<void*>(&::sq_deleteslot)},
    {93, "sq_set", reinterpret_cast<void*>(&::sq_set)},
    {94, "sq_get", reinterpret_cast<void*>(&::sq_get)},
    {95, "sq_rawget", reinterpret_cast<void*>(&::sq_rawget)},
    {96, "sq_rawset", reinterpret_cast<void*>(&::sq_rawset)},
    {97, "sq_rawdeleteslot", reinterpret_cast<void*>(&::sq_rawdeleteslot)},
    {98, "sq_newmember", reinterpret_cast<void*>(&::sq_newmember)},
    {99, "sq_rawnewmember", reinterpret_cast<void*>(&::sq_rawnewmember)},
    {100, "sq_arrayappend", reinterpret_cast<void*>(&::sq_arrayappend)},
    {101, "sq_arraypop", reinterpret_cast<void*>(&::sq_arraypop)},
    {102, "sq_arrayresize", reinterpret_cast<void*>(&::sq_arrayresize)},
    {103, "sq_arrayreverse", reinterpret_cast<void*>(&::sq_arrayreverse)},
    {104, "sq_arrayremove", reinterpret_cast<void*>(&::sq_arrayremove)},
    {105, "sq_arrayinsert", reinterpret_cast<void*>(&::sq_arrayinsert)},
    {106, "sq_setdelegate", reinterpret_cast<void*>(&::sq_setdelegate)},
    {107, "sq_getdelegate", reinterpret_cast<void*>(&::sq_getdelegate)},
    {108, "sq_clone", reinterpret_cast<void*>(&::sq_clone)},
    {109, "sq_setfreevariable", reinterpret_cast<void*>(&::sq_setfreevariable)},
    {110, "sq_next", reinterpret_cast<void*>(&::sq_next)},
    {111, "sq_getweakrefval", reinterpret_cast<void*>(&::sq_getweakrefval)},
    {112, "sq_clear", reinterpret_cast<void*>(&::sq_clear)},
    {113, "sq_call", reinterpret_cast<void*>(&::sq_call)},
    {114, "sq_resume", reinterpret_cast<void*>(&::sq_resume)},
    {115, "sq_getlocal", reinterpret_cast<void*>(&::sq_getlocal)},
    {116, "sq_getcallee", reinterpret_cast<void*>(&::sq_getcallee)},
    {117, "sq_getfreevariable", reinterpret_cast<void*>(&::sq_getfreevariable)},
    {118, "sq_throwerror", reinterpret_cast<void*>(&::sq_throwerror)},
    {119, "sq_throwobject", reinterpret_cast<void*>(&::sq_throwobject)},
    {120, "sq_reseterror", reinterpret_cast<void*>(&::sq_reseterror)},
    {121, "sq_getlasterror", reinterpret_cast<void*>(&::sq_getlasterror)},
    {122, "sq_getstackobj", reinterpret_cast<void*>(&::sq_getstackobj)},
    {123, "sq_pushobject", reinterpret_cast<void*>(&::sq_pushobject)},
    {124, "sq_addref", reinterpret_cast<void*>(&::sq_addref)},
    {125, "sq_release", reinterpret_cast<void*>(&::sq_release)},
    {126, "sq_getrefcount", reinterpret_cast<void*>(&::sq_getrefcount)},
    {127, "sq_resetobject", reinterpret_cast<void*>(&::sq_resetobject)},
    {128, "sq_objtostring", reinterpret_cast<void*>(&::sq_objtostring)},
    {129, "sq_objtobool", reinterpret_cast<void*>(&::sq_objtobool)},
    {130, "sq_objtointeger", reinterpret_cast<void*>(&::sq_objtointeger)},
    {131, "sq_objtofloat", reinterpret_cast<void*>(&::sq_objtofloat)},
    {132, "sq_objtouserpointer", reinterpret_cast<void*>(&::sq_objtouserpointer)},
    {133, "sq_getobjtypetag", reinterpret_cast<void*>(&::sq_getobjtypetag)},
    {134, nullptr, nullptr},
    {135, "sq_collectgarbage", reinterpret_cast<void*>(&::sq_collectgarbage)},
    {136, "sq_resurrectunreachable", reinterpret_cast<void*>(&::sq_resurrectunreachable)},
    {137, "sq_writeclosure", reinterpret_cast<void*>(&::sq_writeclosure)},
    {138, "sq_readclosure", reinterpret_cast<void*>(&::sq_readclosure)},
    {139, "sq_malloc", reinterpret_cast<void*>(&::sq_malloc)},
    {140, "sq_realloc", reinterpret_cast<void*>(&::sq_realloc)},
    {141, "sq_free", reinterpret_cast<void*>(&::sq_free)},
    {142, "sq_stackinfos", reinterpret_cast<void*>(&::sq_stackinfos)},
    {143, "sq_setdebughook", reinterpret_cast<void*>(&::sq_setdebughook)},
    {144, "sq_setnativedebughook", reinterpret_cast<void*>(&::sq_setnativedebughook)},
    {145, nullptr, nullptr},
    {146, nullptr, nullptr},
    {147, nullptr, nullptr},
    {148, "sqstd_register_iolib", reinterpret_cast<void*>(&Vosk::RegisterGuardedIoLib)},  // guarded
    {149, nullptr, nullptr},
    {150, "sqstd_seterrorhandlers", reinterpret_cast<void*>(&::sqstd_seterrorhandlers)},
    {151, "sqstd_printcallstack", reinterpret_cast<void*>(&::sqstd_printcallstack)},
};

struct FreeTable {
  void operator()(Vosk::SquirrelAPI* api) const { Vosk::FreeSquirrelAPI(api); }
};
using TablePtr = std::unique_ptr<Vosk::SquirrelAPI, FreeTable>;

TEST(SquirrelAPITable, EveryEntryHoldsItsFunctionAtItsPlace) {
  TablePtr api(Vosk::CreateSquirrelAPI());
  ASSERT_EQ(std::size(kEntries), Vosk::kSquirrelAPIEntryCount);
  // Read the way a plug-in built elsewhere reads it: pointer-sized slots from byte 16 on.
  const auto* bytes = reinterpret_cast<const unsigned char*>(api.get());
  for (const Entry& entry : kEntries) {
    ASSERT_EQ(entry.index, &entry - kEntries);
    void* slot = nullptr;
    std::memcpy(&slot, bytes + 16 + 8 * entry.index, sizeof slot);
    EXPECT_EQ(slot, entry.address) << "entry " << entry.index << " (" << (entry.name ? entry.name : "null")
                                   << ")";
  }
  EXPECT_EQ(api->referenceCount, 0);
}

TEST(SquirrelAPITable, QueryInterfaceAnswersOnlyItsIdentifier) {
  TablePtr api(Vosk::CreateSquirrelAPI());
  api->AddRef();

  void* out = nullptr;
  EXPECT_EQ(api->QueryInterface(Vosk::kSquirrelAPIId, &out), 0);
  EXPECT_EQ(out, api.get());
  EXPECT_EQ(api->referenceCount, 1) << "no reference is added";

  // Each byte of the identifier matters, the last one included.
  for (int changed : {0, 3, 8, 15}) {
    Vosk::InterfaceId other = Vosk::kSquirrelAPIId;
    other.bytes[changed] ^= 0x01;
    void* untouched = &other;
    EXPECT_EQ(api->QueryInterface(other, &untouched), -1) << "byte " << changed;
    EXPECT_EQ(untouched, &other) << "byte " << changed;
    EXPECT_EQ(api->referenceCount, 1);
  }
}

TEST(SquirrelAPITable, ReleaseCountsDownAndFreesAtOne) {
  Vosk::SquirrelAPI* api = Vosk::CreateSquirrelAPI();
  EXPECT_EQ(api->AddRef(), 1);
  EXPECT_EQ(api->AddRef(), 2);
  EXPECT_EQ(api->Release(), 1);
  // The last reference frees the object: AddressSanitizer reports any later use, LeakSanitizer a miss.
  EXPECT_EQ(api->Release(), 0);
}

TEST(SquirrelAPITable, ThePublishedTableOutlivesBalancedPluginReferences) {
  Vosk::SquirrelAPI* api = Vosk::CreateSquirrelAPI();
  Vosk::PublishSquirrelAPI(api);
  EXPECT_EQ(api->referenceCount, 1) << "the host's own reference";
  EXPECT_EQ(api->AddRef(), 2);
  EXPECT_EQ(api->Release(), 1);
  EXPECT_EQ(Vosk::PublishedSquirrelAPI(), api);

  // A surplus Release frees it; shutdown then finds nothing left to free.
  EXPECT_EQ(api->Release(), 0);
  EXPECT_EQ(Vosk::PublishedSquirrelAPI(), nullptr);
  EXPECT_EQ(Vosk::TakePublishedSquirrelAPI(), nullptr);

  api = Vosk::CreateSquirrelAPI();
  Vosk::PublishSquirrelAPI(api);
  EXPECT_EQ(Vosk::TakePublishedSquirrelAPI(), api);
  EXPECT_EQ(Vosk::PublishedSquirrelAPI(), nullptr);
  Vosk::FreeSquirrelAPI(api);
}

}  // namespace
