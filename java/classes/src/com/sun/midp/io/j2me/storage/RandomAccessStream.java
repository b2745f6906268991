package com.sun.midp.io.j2me.storage;

import java.io.IOException;

/** A file of the running suite in the phone's file store. */
public class RandomAccessStream {
    public static final int READ = 1;
    public static final int WRITE = 2;
    public static final int READ_WRITE = 3;

    private int handle;

    public RandomAccessStream() {
    }

    public void connect(String name, int mode) throws IOException {
        if (handle != 0) {
            throw new IOException("already connected");
        }
        handle = open(name, mode);
    }

    public int readBytes(byte[] b, int off, int len) throws IOException {
        return read(connected(), b, off, len);
    }

    public void writeBytes(byte[] b, int off, int len) throws IOException {
        write(connected(), b, off, len);
    }

    public void setPosition(int absolutePosition) throws IOException {
        position(connected(), absolutePosition);
    }

    public int getSizeOf() throws IOException {
        return sizeOf(connected());
    }

    public void truncate(int size) throws IOException {
        truncateStream(connected(), size);
    }

    public void disconnect() throws IOException {
        if (handle != 0) {
            int h = handle;
            handle = 0;
            close(h);
        }
    }

    private int connected() throws IOException {
        if (handle == 0) {
            throw new IOException("not connected");
        }
        return handle;
    }

    static native int open(String name, int mode) throws IOException;

    static native void close(int handle) throws IOException;

    static native int read(int handle, byte[] b, int off, int len) throws IOException;

    static native void write(int handle, byte[] b, int off, int len) throws IOException;

    static native void position(int handle, int absolutePosition) throws IOException;

    static native int sizeOf(int handle) throws IOException;

    static native void truncateStream(int handle, int size) throws IOException;
}
