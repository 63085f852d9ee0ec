# Install into a prefix of your own, then build a host against it. The rpath lets the
# host find libOrlixCallBook.so.1 there with no LD_LIBRARY_PATH and no ldconfig.
prefix="$HOME/opt/orlixcallbook"
cmake --install build/lookup --prefix "$prefix"
cc -o myhost examples/c/minimal_host.c -I"$prefix/include" -L"$prefix/lib" -lOrlixCallBook \
    -Wl,-rpath,"$prefix/lib"
./myhost QZ7KVM
