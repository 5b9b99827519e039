/*
 * squirrel.h - public C API of the Squirrel 3.0.6 runtime.
 *
 * Build configuration: 32-bit SQInteger, 32-bit SQFloat, 8-bit SQChar. Pointers keep their
 * native (64-bit) width inside SQObject, so user pointers and object identity are never truncated.
 *
 * Index of sections (the declarations follow the 3.0 header order):
 *   1. scalar types            5. vm                9. object manipulation
 *   2. object type codes       6. compiler         10. calls
 *   3. object handle structs   7. stack            11. raw object handling, GC, serialisation
 *   4. callback types          8. object creation  12. memory, debug, type-test macros
 */
#ifndef _SQUIRREL_H_
#define _SQUIRREL_H_

#ifdef __cplusplus
extern "C" {
#endif

#ifndef SQUIRREL_API
#define SQUIRREL_API extern
#endif

/* ---- 1. scalar types ------------------------------------------------------------------------- */
typedef int SQInteger;
typedef unsigned int SQUnsignedInteger;
typedef unsigned int SQHash;
typedef int SQInt32;
typedef unsigned int SQUnsignedInteger32;
typedef float SQFloat;
typedef void* SQUserPointer;
typedef SQUnsignedInteger SQBool;
typedef SQInteger SQRESULT;
typedef SQUnsignedInteger SQRawObjectVal;
typedef char SQChar;

#define _SC(a) a
#define SQ_ALIGNMENT 4

#define SQTrue 1
#define SQFalse 0

#define SQUIRREL_VERSION _SC("Squirrel 3.0.6 stable")
#define SQUIRREL_COPYRIGHT _SC("Copyright (C) the vemra developers")
#define SQUIRREL_AUTHOR _SC("the vemra developers")
#define SQUIRREL_VERSION_NUMBER 306

#define SQ_VMSTATE_IDLE 0
#define SQ_VMSTATE_RUNNING 1
#define SQ_VMSTATE_SUSPENDED 2

#define SQUIRREL_EOB 0
#define SQ_BYTECODE_STREAM_TAG 0xFAFA

/* ---- 2. object type codes: a raw type bit OR'ed with flag bits (values are ABI) -------------- */
#define SQOBJECT_REF_COUNTED 0x08000000
#define SQOBJECT_NUMERIC 0x04000000
#define SQOBJECT_DELEGABLE 0x02000000
#define SQOBJECT_CANBEFALSE 0x01000000

#define SQ_MATCHTYPEMASKSTRING (-99999)

#define _RT_MASK 0x00FFFFFF
#define _RAW_TYPE(type) (type & _RT_MASK)

#define _RT_NULL 0x00000001
#define _RT_INTEGER 0x00000002
#define _RT_FLOAT 0x00000004
#define _RT_BOOL 0x00000008
#define _RT_STRING 0x00000010
#define _RT_TABLE 0x00000020
#define _RT_ARRAY 0x00000040
#define _RT_USERDATA 0x00000080
#define _RT_CLOSURE 0x00000100
#define _RT_NATIVECLOSURE 0x00000200
#define _RT_GENERATOR 0x00000400
#define _RT_USERPOINTER 0x00000800
#define _RT_THREAD 0x00001000
#define _RT_FUNCPROTO 0x00002000
#define _RT_CLASS 0x00004000
#define _RT_INSTANCE 0x00008000
#define _RT_WEAKREF 0x00010000
#define _RT_OUTER 0x00020000

typedef enum tagSQObjectType {
  OT_NULL = (_RT_NULL | SQOBJECT_CANBEFALSE),
  OT_INTEGER = (_RT_INTEGER | SQOBJECT_NUMERIC | SQOBJECT_CANBEFALSE),
  OT_FLOAT = (_RT_FLOAT | SQOBJECT_NUMERIC | SQOBJECT_CANBEFALSE),
  OT_BOOL = (_RT_BOOL | SQOBJECT_CANBEFALSE),
  OT_STRING = (_RT_STRING | SQOBJECT_REF_COUNTED),
  OT_TABLE = (_RT_TABLE | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE),
  OT_ARRAY = (_RT_ARRAY | SQOBJECT_REF_COUNTED),
  OT_USERDATA = (_RT_USERDATA | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE),
  OT_CLOSURE = (_RT_CLOSURE | SQOBJECT_REF_COUNTED),
  OT_NATIVECLOSURE = (_RT_NATIVECLOSURE | SQOBJECT_REF_COUNTED),
  OT_GENERATOR = (_RT_GENERATOR | SQOBJECT_REF_COUNTED),
  OT_USERPOINTER = _RT_USERPOINTER,
  OT_THREAD = (_RT_THREAD | SQOBJECT_REF_COUNTED),
  OT_FUNCPROTO = (_RT_FUNCPROTO | SQOBJECT_REF_COUNTED), /* internal */
  OT_CLASS = (_RT_CLASS | SQOBJECT_REF_COUNTED),
  OT_INSTANCE = (_RT_INSTANCE | SQOBJECT_REF_COUNTED | SQOBJECT_DELEGABLE),
  OT_WEAKREF = (_RT_WEAKREF | SQOBJECT_REF_COUNTED),
  OT_OUTER = (_RT_OUTER | SQOBJECT_REF_COUNTED) /* internal */
} SQObjectType;

#define ISREFCOUNTED(t) (t & SQOBJECT_REF_COUNTED)

/* ---- 3. object handle structs ---------------------------------------------------------------- */
struct SQVM;
struct SQTable;
struct SQArray;
struct SQString;
struct SQClosure;
struct SQGenerator;
struct SQNativeClosure;
struct SQUserData;
struct SQFunctionProto;
struct SQRefCounted;
struct SQClass;
struct SQInstance;
struct SQDelegable;
struct SQOuter;
struct SQWeakRef;

typedef struct SQVM* HSQUIRRELVM;

/* The payload of a value: a pointer to a heap object for reference types, the scalar otherwise. */
typedef union tagSQObjectValue {
  struct SQTable* pTable;
  struct SQArray* pArray;
  struct SQClosure* pClosure;
  struct SQOuter* pOuter;
  struct SQGenerator* pGenerator;
  struct SQNativeClosure* pNativeClosure;
  struct SQString* pString;
  struct SQUserData* pUserData;
  SQInteger nInteger;
  SQFloat fFloat;
  SQUserPointer pUserPointer;
  struct SQFunctionProto* pFunctionProto;
  struct SQRefCounted* pRefCounted;
  struct SQDelegable* pDelegable;
  struct SQVM* pThread;
  struct SQClass* pClass;
  struct SQInstance* pInstance;
  struct SQWeakRef* pWeakRef;
  SQRawObjectVal raw;
} SQObjectValue;

/* A value as the host sees it: type code, then payload. Handles hold no reference until sq_addref. */
typedef struct tagSQObject {
  SQObjectType _type;
  SQObjectValue _unVal;
} SQObject;

typedef struct tagSQMemberHandle {
  SQBool _static;
  SQInteger _index;
} SQMemberHandle;

typedef struct tagSQStackInfos {
  const SQChar* funcname;
  const SQChar* source;
  SQInteger line;
} SQStackInfos;

typedef SQObject HSQOBJECT;
typedef SQMemberHandle HSQMEMBERHANDLE;

/* ---- 4. callback types ----------------------------------------------------------------------- */
typedef SQInteger (*SQFUNCTION)(HSQUIRRELVM);
typedef SQInteger (*SQRELEASEHOOK)(SQUserPointer, SQInteger size);
typedef void (*SQCOMPILERERROR)(HSQUIRRELVM, const SQChar* /*desc*/, const SQChar* /*source*/,
                                SQInteger /*line*/, SQInteger /*column*/);
typedef void (*SQPRINTFUNCTION)(HSQUIRRELVM, const SQChar*, ...);
typedef void (*SQDEBUGHOOK)(HSQUIRRELVM /*v*/, SQInteger /*type*/, const SQChar* /*sourcename*/,
                            SQInteger /*line*/, const SQChar* /*funcname*/);
typedef SQInteger (*SQWRITEFUNC)(SQUserPointer, SQUserPointer, SQInteger);
typedef SQInteger (*SQREADFUNC)(SQUserPointer, SQUserPointer, SQInteger);
typedef SQInteger (*SQLEXREADFUNC)(SQUserPointer);

typedef struct tagSQRegFunction {
  const SQChar* name;
  SQFUNCTION f;
  SQInteger nparamscheck;
  const SQChar* typemask;
} SQRegFunction;

typedef struct tagSQFunctionInfo {
  SQUserPointer funcid;
  const SQChar* name;
  const SQChar* source;
} SQFunctionInfo;

/* ---- 5. vm ----------------------------------------------------------------------------------- */
SQUIRREL_API HSQUIRRELVM sq_open(SQInteger initialstacksize); /* new VM + shared state */
SQUIRREL_API HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize); /* +1 */
SQUIRREL_API void sq_seterrorhandler(HSQUIRRELVM v); /* pops the handler */
SQUIRREL_API void sq_close(HSQUIRRELVM v);           /* frees everything */
SQUIRREL_API void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p);
SQUIRREL_API SQUserPointer sq_getforeignptr(HSQUIRRELVM v);
SQUIRREL_API void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc);
SQUIRREL_API SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v);
SQUIRREL_API SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v);
SQUIRREL_API SQRESULT sq_suspendvm(HSQUIRRELVM v); /* return it from a native */
SQUIRREL_API SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror,
                                  SQBool throwerror);
SQUIRREL_API SQInteger sq_getvmstate(HSQUIRRELVM v);
SQUIRREL_API SQInteger sq_getversion(void); /* 306 */

/* ---- 6. compiler ----------------------------------------------------------------------------- */
SQUIRREL_API SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar* sourcename,
                                 SQBool raiseerror);
SQUIRREL_API SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar* s, SQInteger size,
                                       const SQChar* sourcename, SQBool raiseerror);
SQUIRREL_API void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable);
SQUIRREL_API void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable);
SQUIRREL_API void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f);

/* ---- 7. stack -------------------------------------------------------------------------------- */
/* Limits and failures (our own rules; no function lets an error of the runtime reach the host):
 * a stack holds at most 16777216 values, of which API pushes may fill all but the last 16; a
 * string or userdata at most 64 MB; an array at most 16777216 elements.
 *   - SQRESULT functions return SQ_ERROR with the last error set ("out of memory", "stack
 *     overflow", or the error raised) and leave the stack as on their other errors.
 *   - Functions that cannot report an error (the void pushes, sq_newuserdata, sq_newthread,
 *     sq_getscratchpad, sq_settop, sq_addref), called by the host outside any VM call, set the last
 *     error, and the pushing ones push null in place of the value they could not make, so the
 *     stack effect holds (sq_newuserdata/sq_newthread/sq_getscratchpad also return NULL). The 16
 *     reserved slots take these nulls; a host that ignores 16 such failures in a row gets no more
 *     pushes. sq_settop to an unreachable top leaves the stack as it was; sq_addref then takes
 *     no reference.
 *   - Called by a native that the VM is running, they raise the error instead: the native is
 *     left by a C++ exception (natives must be exception safe) and the script sees a catchable
 *     error, as if the native had returned it. Not from a release hook, though (it runs while
 *     an object is destroyed, where nothing may be thrown): there they fail as for the host.
 *     Exceptions a release hook throws are dropped. A release hook may run in the middle of
 *     any instruction: it runs no script (calls fail with "cannot run script inside a release
 *     hook") and cannot grow the stack of a VM that is running.
 *   - A script can catch running out of memory ("out of memory"), also when a native's own
 *     allocation fails (std::bad_alloc). Any other C++ exception thrown by a native passes
 *     through sq_call, sq_resume and sq_wakeupvm to the host, which finds the VM as after a
 *     failed call: the frames of the abandoned script are gone.
 * sq_open and sq_newthread treat initialstacksize as a hint, cut down to the limit; sq_open
 * returns NULL when memory runs out. */
SQUIRREL_API void sq_push(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop);
SQUIRREL_API void sq_poptop(HSQUIRRELVM v);
SQUIRREL_API void sq_remove(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQInteger sq_gettop(HSQUIRRELVM v);
SQUIRREL_API void sq_settop(HSQUIRRELVM v, SQInteger newtop);
SQUIRREL_API SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize);
SQUIRREL_API SQInteger sq_cmp(HSQUIRRELVM v); /* compares -1 with -2 */
SQUIRREL_API void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx);

/* ---- 8. object creation and handling --------------------------------------------------------- */
/* Every void push and sq_new* below pushes exactly one value: null, with the last error set, when
 * its value cannot be made or placed (see "Limits and failures" above section 7). */
SQUIRREL_API SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size); /* NULL + null */
SQUIRREL_API void sq_newtable(HSQUIRRELVM v);
SQUIRREL_API void sq_newtableex(HSQUIRRELVM v, SQInteger initialcapacity);
SQUIRREL_API void sq_newarray(HSQUIRRELVM v, SQInteger size); /* over the cap: null */
SQUIRREL_API void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars); /* pops them */
SQUIRREL_API SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar* typemask);
SQUIRREL_API SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API void sq_pushstring(HSQUIRRELVM v, const SQChar* s,
                                SQInteger len); /* len<0: strlen; >64 MB: null */
SQUIRREL_API void sq_pushfloat(HSQUIRRELVM v, SQFloat f);
SQUIRREL_API void sq_pushinteger(HSQUIRRELVM v, SQInteger n);
SQUIRREL_API void sq_pushbool(HSQUIRRELVM v, SQBool b);
SQUIRREL_API void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p);
SQUIRREL_API void sq_pushnull(HSQUIRRELVM v);
SQUIRREL_API SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQBool sq_instanceof(HSQUIRRELVM v); /* instance -1, class -2 */
SQUIRREL_API SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool* b);
SQUIRREL_API SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar** c);
SQUIRREL_API SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger* i);
SQUIRREL_API SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat* f);
SQUIRREL_API SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool* b);
SQUIRREL_API SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM* thread);
SQUIRREL_API SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p);
SQUIRREL_API SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer* typetag);
SQUIRREL_API SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag);
SQUIRREL_API SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag);
SQUIRREL_API void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook);
SQUIRREL_API SQChar* sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize);
SQUIRREL_API SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo* fi);
SQUIRREL_API SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger* nparams,
                                        SQUnsignedInteger* nfreevars);
SQUIRREL_API SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar* name);
/* Declares that the native closure at idx, whose first free variable is a table, does nothing else when
   it runs as a class's _get or _set than look the key up in that table (raw) and, when the key is there,
   call what it finds with the instance as `this` (and, for _set, the value as the one argument),
   returning that call's result; a missing key counts as no such member (as `throw null` does). The VM
   then makes that lookup and call itself, without running the closure. */
SQUIRREL_API SQRESULT sq_setpropertylookup(HSQUIRRELVM v, SQInteger idx);
/* Declares that the native closure at idx, a property accessor reached through such a lookup, when
   called with `this` an instance whose class has type tag `classtag` and whose user pointer is set,
   does nothing else than read (called without argument: it returns the field) or write (called with
   the value) the field of `kind` at `offset` bytes from that user pointer, for values of the field's
   own type (a float or an integer for SQ_NATIVEFIELD_FLOAT, an integer for SQ_NATIVEFIELD_INT32).
   The VM then reads or writes such a field itself, without calling the closure. Declared again for
   another class tag (a class bound as derived from the first, whose tables share the accessor), the
   closure serves that class's instances too, with their own offset and kind; again for the same tag,
   the new declaration replaces the old. */
#define SQ_NATIVEFIELD_FLOAT 1 /* a 32-bit float */
#define SQ_NATIVEFIELD_INT32 2 /* a 32-bit integer, signed or not (read as signed) */
/* Added to a kind: the user pointer points at a pointer to the object (as a shared-ownership holder's
   first member does), and the field lies at `offset` bytes from that object; a null object is left to
   the closure. */
#define SQ_NATIVEFIELD_INDIRECT 0x10
SQUIRREL_API SQRESULT sq_setnativefield(HSQUIRRELVM v, SQInteger idx, SQUserPointer classtag,
                                        SQInteger offset, SQInteger kind);
/* The offset and kind (with SQ_NATIVEFIELD_INDIRECT) the native closure at idx declares for instances of
   the class with type tag `classtag`; SQ_ERROR when it declares none. */
SQUIRREL_API SQRESULT sq_getnativefield(HSQUIRRELVM v, SQInteger idx, SQUserPointer classtag,
                                        SQInteger* offset, SQInteger* kind);
/* The frameless form of a native closure that never calls back into the VM, for the interpreter's own
   calls of it: args[0] is `this`, then the other nargs - 1 arguments, already checked against the
   closure's parameter check. It stores its result in *result and returns SQTrue, or returns SQFalse
   having changed nothing, to have the closure's own function run instead (which raises any error). The
   result is a number, a bool or null, or a value the arguments keep alive (the VM takes its own
   reference); the form must not use the API on v. Only a closure with an exact parameter count of at
   most 3 and no free variables takes one; sq_setparamscheck drops it. */
typedef SQBool (*SQFASTFUNCTION)(HSQUIRRELVM v, const HSQOBJECT* args, SQInteger nargs, HSQOBJECT* result);
SQUIRREL_API SQRESULT sq_setfastform(HSQUIRRELVM v, SQInteger idx, SQFASTFUNCTION f);
/* The frameless form of a bound native (a host's method or function), for the interpreter's own calls
   of it: args[0] is `this`, then the other nargs - 1 arguments (at most 8 in all, else the closure's
   own function runs), which it must check itself; `data` is the contents of the closure's first free
   variable when that is a userdata, else null. It returns 1 with its result in *result (as for
   SQFASTFUNCTION), SQ_FASTRESULT_PUSHED when its result is the value it pushed on top of the stack (as
   a native returning 1 leaves it), 0 having changed nothing, to have the closure's own function run
   instead (which raises any error of the arguments), or SQ_ERROR after sq_throwerror, which the call
   then raises as the closure's error. It may use the API on v through values it pushes (args is then
   stale, and what it leaves above the top it found is dropped); the call has no frame of its own in
   the call stack. Metamethod calls of the closure take the form too. */
#define SQ_FASTRESULT_PUSHED 2
typedef SQInteger (*SQFASTMETHOD)(HSQUIRRELVM v, const HSQOBJECT* args, SQInteger nargs, SQUserPointer data,
                                  HSQOBJECT* result);
SQUIRREL_API SQRESULT sq_setfastmethod(HSQUIRRELVM v, SQInteger idx, SQFASTMETHOD f);
/* The type tag of the class of instance *o and the instance's user pointer; SQ_ERROR when *o is no
   instance. For frameless forms, which read their arguments without the stack. */
SQUIRREL_API SQRESULT sq_getobjinstanceup(const HSQOBJECT* o, SQUserPointer* typetag, SQUserPointer* up);
/* The bytes and length of string *o; SQ_ERROR when *o is no string. */
SQUIRREL_API SQRESULT sq_getobjstring(const HSQOBJECT* o, const SQChar** s, SQInteger* size);
SQUIRREL_API SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p);
SQUIRREL_API SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* p, SQUserPointer typetag);
/* The type tag of the class of the instance at idx and the instance's user pointer, in one call. */
SQUIRREL_API SQRESULT sq_getinstancetagup(HSQUIRRELVM v, SQInteger idx, SQUserPointer* typetag,
                                          SQUserPointer* p);
SQUIRREL_API SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize);
SQUIRREL_API SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase);
SQUIRREL_API SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx); /* no constructor call */
/* Pushes a new instance of the class *cls, without a constructor call (no class on the stack needed). */
SQUIRREL_API SQRESULT sq_newinstance(HSQUIRRELVM v, const HSQOBJECT* cls);
SQUIRREL_API SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API void sq_weakref(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t);
SQUIRREL_API SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE* handle);
SQUIRREL_API SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle);
SQUIRREL_API SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE* handle);

/* ---- 9. object manipulation ------------------------------------------------------------------ */
SQUIRREL_API void sq_pushroottable(HSQUIRRELVM v);
SQUIRREL_API void sq_pushregistrytable(HSQUIRRELVM v);
/* The registry table's handle, without a push (it lives as long as the VM's shared state). */
SQUIRREL_API void sq_getregistryobject(HSQUIRRELVM v, HSQOBJECT* o);
SQUIRREL_API void sq_pushconsttable(HSQUIRRELVM v);
SQUIRREL_API SQRESULT sq_setroottable(HSQUIRRELVM v);
SQUIRREL_API SQRESULT sq_setconsttable(HSQUIRRELVM v);
SQUIRREL_API SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);
SQUIRREL_API SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval);
SQUIRREL_API SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval);
SQUIRREL_API SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);
SQUIRREL_API SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic);
SQUIRREL_API SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval);
SQUIRREL_API SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize);
SQUIRREL_API SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx);
SQUIRREL_API SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos);
SQUIRREL_API SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval);
SQUIRREL_API SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx);
SQUIRREL_API SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx);

/* ---- 10. calls ------------------------------------------------------------------------------- */
SQUIRREL_API SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror);
SQUIRREL_API SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror);
SQUIRREL_API const SQChar* sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx);
SQUIRREL_API SQRESULT sq_getcallee(HSQUIRRELVM v);
SQUIRREL_API const SQChar* sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval);
SQUIRREL_API SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar* err);
SQUIRREL_API SQRESULT sq_throwobject(HSQUIRRELVM v);
SQUIRREL_API void sq_reseterror(HSQUIRRELVM v);
SQUIRREL_API void sq_getlasterror(HSQUIRRELVM v);

/* ---- 11. raw object handling, GC, serialisation ---------------------------------------------- */
SQUIRREL_API SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT* po);
SQUIRREL_API void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj);
SQUIRREL_API void sq_addref(HSQUIRRELVM v, HSQOBJECT* po);
SQUIRREL_API SQBool sq_release(HSQUIRRELVM v, HSQOBJECT* po);
SQUIRREL_API SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT* po);
SQUIRREL_API void sq_resetobject(HSQOBJECT* po);
SQUIRREL_API const SQChar* sq_objtostring(const HSQOBJECT* o);
SQUIRREL_API SQBool sq_objtobool(const HSQOBJECT* o);
SQUIRREL_API SQInteger sq_objtointeger(const HSQOBJECT* o);
SQUIRREL_API SQFloat sq_objtofloat(const HSQOBJECT* o);
SQUIRREL_API SQUserPointer sq_objtouserpointer(const HSQOBJECT* o);
SQUIRREL_API SQRESULT sq_getobjtypetag(const HSQOBJECT* o, SQUserPointer* typetag);

SQUIRREL_API SQInteger sq_collectgarbage(HSQUIRRELVM v);
SQUIRREL_API SQRESULT sq_resurrectunreachable(HSQUIRRELVM v);

SQUIRREL_API SQRESULT sq_writeclosure(HSQUIRRELVM vm, SQWRITEFUNC writef, SQUserPointer up);
SQUIRREL_API SQRESULT sq_readclosure(HSQUIRRELVM vm, SQREADFUNC readf, SQUserPointer up);

/* ---- 12. memory, debug ----------------------------------------------------------------------- */
SQUIRREL_API void* sq_malloc(SQUnsignedInteger size);
SQUIRREL_API void* sq_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize);
SQUIRREL_API void sq_free(void* p, SQUnsignedInteger size);

SQUIRREL_API SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos* si);
SQUIRREL_API void sq_setdebughook(HSQUIRRELVM v); /* pops a closure or null */
SQUIRREL_API void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook);

/* type-test macros on an HSQOBJECT */
#define sq_isnumeric(o) ((o)._type & SQOBJECT_NUMERIC)
#define sq_istable(o) ((o)._type == OT_TABLE)
#define sq_isarray(o) ((o)._type == OT_ARRAY)
#define sq_isfunction(o) ((o)._type == OT_FUNCPROTO)
#define sq_isclosure(o) ((o)._type == OT_CLOSURE)
#define sq_isgenerator(o) ((o)._type == OT_GENERATOR)
#define sq_isnativeclosure(o) ((o)._type == OT_NATIVECLOSURE)
#define sq_isstring(o) ((o)._type == OT_STRING)
#define sq_isinteger(o) ((o)._type == OT_INTEGER)
#define sq_isfloat(o) ((o)._type == OT_FLOAT)
#define sq_isuserpointer(o) ((o)._type == OT_USERPOINTER)
#define sq_isuserdata(o) ((o)._type == OT_USERDATA)
#define sq_isthread(o) ((o)._type == OT_THREAD)
#define sq_isnull(o) ((o)._type == OT_NULL)
#define sq_isclass(o) ((o)._type == OT_CLASS)
#define sq_isinstance(o) ((o)._type == OT_INSTANCE)
#define sq_isbool(o) ((o)._type == OT_BOOL)
#define sq_isweakref(o) ((o)._type == OT_WEAKREF)
#define sq_type(o) ((o)._type)

/* deprecated spelling kept for old hosts */
#define sq_createslot(v, n) sq_newslot(v, n, SQFalse)

#define SQ_OK (0)
#define SQ_ERROR (-1)

#define SQ_FAILED(res) (res < 0)
#define SQ_SUCCEEDED(res) (res >= 0)

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* _SQUIRREL_H_ */
