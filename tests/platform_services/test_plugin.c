/* A tiny shared library for the loader tests. */

static int calls;

int vemra_test_plugin_answer(void) { return 42; }

/* Counts calls since the library was loaded, so a test can tell a fresh load from a reused one. */
int vemra_test_plugin_next_call(void) { return ++calls; }
