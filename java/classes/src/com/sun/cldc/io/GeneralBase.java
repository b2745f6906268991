package com.sun.cldc.io;

import java.io.DataInput;
import java.io.DataOutput;
import java.io.IOException;

/**
 * A base for connection streams: the data methods are here so that subclasses need not
 * implement them, and iowait lets other threads run while a stream waits for the platform.
 */
public abstract class GeneralBase implements DataInput, DataOutput {
    public void readFully(byte[] b) throws IOException {
        throw new RuntimeException("No readFully(byte[])");
    }

    public void readFully(byte[] b, int off, int len) throws IOException {
        throw new RuntimeException("No readFully(byte[], int, int)");
    }

    public int skipBytes(int n) throws IOException {
        throw new RuntimeException("No skipBytes");
    }

    public boolean readBoolean() throws IOException {
        throw new RuntimeException("No readBoolean");
    }

    public byte readByte() throws IOException {
        throw new RuntimeException("No readByte");
    }

    public int readUnsignedByte() throws IOException {
        throw new RuntimeException("No readUnsignedByte");
    }

    public short readShort() throws IOException {
        throw new RuntimeException("No readShort");
    }

    public int readUnsignedShort() throws IOException {
        throw new RuntimeException("No readUnsignedShort");
    }

    public char readChar() throws IOException {
        throw new RuntimeException("No readChar");
    }

    public int readInt() throws IOException {
        throw new RuntimeException("No readInt");
    }

    public long readLong() throws IOException {
        throw new RuntimeException("No readLong");
    }

    public String readUTF() throws IOException {
        throw new RuntimeException("No readUTF");
    }

    public void write(int b) throws IOException {
        throw new RuntimeException("No write(int)");
    }

    public void write(byte[] b) throws IOException {
        throw new RuntimeException("No write(byte[])");
    }

    public void write(byte[] b, int off, int len) throws IOException {
        throw new RuntimeException("No write(byte[], int, int)");
    }

    public void writeBoolean(boolean v) throws IOException {
        throw new RuntimeException("No writeBoolean");
    }

    public void writeByte(int v) throws IOException {
        throw new RuntimeException("No writeByte");
    }

    public void writeShort(int v) throws IOException {
        throw new RuntimeException("No writeShort");
    }

    public void writeChar(int v) throws IOException {
        throw new RuntimeException("No writeChar");
    }

    public void writeInt(int v) throws IOException {
        throw new RuntimeException("No writeInt");
    }

    public void writeLong(long v) throws IOException {
        throw new RuntimeException("No writeLong");
    }

    public void writeChars(String s) throws IOException {
        throw new RuntimeException("No writeChars");
    }

    public void writeUTF(String str) throws IOException {
        throw new RuntimeException("No writeUTF");
    }

    /** Gives the other threads a turn while a stream waits. */
    public static native void iowait();
}
