// Shared by the stdlib scripts (loaded with dofile, so its slots land in the root table).
// t(label, f) runs one case and prints `label -> value` or `label !! error`, so that a case that raises
// does not stop the others. Floats print as float(x) to tell them from integers; table keys are sorted.
function show(x) {
    switch (typeof x) {
    case "null": return "null";
    case "string": return "\"" + x + "\"";
    case "integer": case "bool": return x.tostring();
    case "float": return "float(" + x + ")";
    case "array":
        local text = "[";
        foreach (i, e in x) text += (i > 0 ? ", " : "") + show(e);
        return text + "]";
    case "table":
        local keys = [];
        foreach (k, e in x) keys.append(k);
        keys.sort();
        local text = "{";
        foreach (i, k in keys) text += (i > 0 ? ", " : "") + k + " = " + show(x[k]);
        return text + "}";
    }
    return "<" + typeof x + ">";
}

function t(label, f) {
    try {
        print(label + " -> " + show(f()) + "\n");
    } catch (e) {
        print(label + " !! " + (typeof e == "string" ? e : show(e)) + "\n");
    }
}

// A file name under /tmp that parallel runs do not share.
function scratch_name(tag) {
    srand(time() ^ (clock() * 1000000).tointeger());
    return format("/tmp/vemra-sqstd-%s-%d-%d.tmp", tag, time(), rand());
}

// Writes the bytes of a string to a new file.
function write_text(path, text) {
    local f = file(path, "wb");
    foreach (c in text) f.writen(c, 'b');
    f.close();
}
