// typeof of files and the standard streams, and eos() as the position reaches the end.
dofile("_support.nut");
print(typeof stdin + " " + typeof stdout + " " + typeof stderr + "\n");

local path = scratch_name("eos");
write_text(path, "abc");
local f = file(path, "rb");
print(typeof f + " " + type(f) + " " + (f instanceof file) + "\n");
local seen = [];
while (!f.eos()) seen.append(f.readn('b'));
print(seen.len() + " bytes read, eos " + (f.eos() != null) + " at " + f.tell() + "\n");

// After a seek back the stream is not at the end any more; seeking to the end is.
local cases = [[0, 'b'], [2, 'b'], [3, 'b'], [-1, 'e'], [0, 'e']];
foreach (c in cases) {
  f.seek(c[0], c[1]);
  print("seek " + c[0] + " " + c[1].tochar() + ": tell " + f.tell() + ", eos " + (f.eos() != null) + "\n");
}
f.close();

// A file being written is at its end after each write, and not after a seek into it.
local w = file(path, "wb+");
print("empty " + (w.eos() != null));
w.writen(7, 'i');
print(", written " + (w.eos() != null));
w.seek(1);
print(", rewound " + (w.eos() != null));
w.readn('b');
w.readn('w');
print(", read back " + (w.eos() != null) + "\n");
w.close();

// A blob follows the same rule.
local b = blob(2);
print((b.eos() != null) + " ");
b.readn('w');
print((b.eos() != null) + "\n");
remove(path);
