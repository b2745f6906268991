package com.sun.cldc.io.j2me.resource;

import java.io.IOException;
import java.io.InputStream;

/** A resource of the running suite's archive. */
public class PrivateInputStream extends InputStream {
    private int handle;

    public PrivateInputStream(String name) throws IOException {
        handle = open(name);
    }

    public int read() throws IOException {
        return read(handle);
    }

    public void close() throws IOException {
        if (handle != 0) {
            int h = handle;
            handle = 0;
            close(h);
        }
    }

    private static native int open(String name) throws IOException;

    private static native int read(int handle) throws IOException;

    private static native void close(int handle) throws IOException;
}
