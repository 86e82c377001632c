// FILL_BYTES of initial-exec thread-locals: each copy of this object that is loaded takes that much of the static
// TLS space the loader keeps for objects opened late, until none is left.
__attribute__((tls_model("initial-exec"))) __thread unsigned char fill[FILL_BYTES];

unsigned char* FillBlock(void) { return fill; }
