package com.sun.midp.io;

import java.io.IOException;
import java.io.InputStream;

/** A resource of the running suite's class path, read through the virtual machine. */
public class ResourceInputStream extends InputStream {
    private Object handle;

    public ResourceInputStream(String name) throws IOException {
        handle = open(name);
    }

    public int read() throws IOException {
        if (handle == null) {
            throw new IOException("closed");
        }
        return read(handle);
    }

    public void close() throws IOException {
        if (handle != null) {
            Object h = handle;
            handle = null;
            close(h);
        }
    }

    private static native Object open(String name) throws IOException;

    private static native int read(Object handle) throws IOException;

    private static native void close(Object handle) throws IOException;
}
