// An error that nothing catches ends the script: non-zero exit status and the message on stderr.
print("before\n");
[].pop();
print("not reached\n");
