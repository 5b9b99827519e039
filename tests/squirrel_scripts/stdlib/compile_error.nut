// A compile error is reported by the standard compiler error handler: source, line, column, description.
local a = 1;
local b = );
