package com.sun.cldc.i18n.j2me;

/** Converters the platform may offer for encodings the library has no classes for. */
public class Conv {
    private Conv() {
    }

    /** A converter number for the encoding, or -1 when the platform has none. */
    public static native int getHandler(String encoding);

    public static native int getMaxByteLength(int handler);

    public static native int getByteLength(int handler, byte[] b, int offset, int length);

    public static native int byteToChar(int handler, byte[] input, int inOffset, int inLength,
                                        char[] output, int outOffset, int outLength);

    public static native int charToByte(int handler, char[] input, int inOffset, int inLength,
                                        byte[] output, int outOffset, int outLength);

    public static native int sizeOfByteInUnicode(int handler, byte[] b, int offset, int length);

    public static native int sizeOfUnicodeInByte(int handler, char[] c, int offset, int length);
}
