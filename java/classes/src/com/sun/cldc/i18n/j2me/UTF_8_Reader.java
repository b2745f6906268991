package com.sun.cldc.i18n.j2me;

import java.io.IOException;

import com.sun.cldc.i18n.StreamReader;

public class UTF_8_Reader extends StreamReader {
    private static final char REPLACEMENT = '\ufffd';

    // A byte read ahead that did not continue a sequence, or -1.
    private int pushedByte = -1;
    // The low surrogate of a four-byte sequence that did not fit, or -1.
    private int pendingChar = -1;

    private int nextByte() throws IOException {
        if (pushedByte >= 0) {
            int b = pushedByte;
            pushedByte = -1;
            return b;
        }
        return in.read();
    }

    // The next character, -1 at the end of the stream.
    private int decode() throws IOException {
        int b = nextByte();
        if (b < 0x80) {
            return b;
        }
        int more;
        int c;
        int min;
        if (b >= 0xc2 && b <= 0xdf) {
            more = 1;
            c = b & 0x1f;
            min = 0x80;
        } else if (b >= 0xe0 && b <= 0xef) {
            more = 2;
            c = b & 0x0f;
            min = 0x800;
        } else if (b >= 0xf0 && b <= 0xf4) {
            more = 3;
            c = b & 0x07;
            min = 0x10000;
        } else {
            return REPLACEMENT;
        }
        for (int i = 0; i < more; i++) {
            int n = nextByte();
            if (n < 0) {
                return REPLACEMENT;
            }
            if ((n & 0xc0) != 0x80) {
                pushedByte = n;
                return REPLACEMENT;
            }
            c = (c << 6) | (n & 0x3f);
        }
        if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
            return REPLACEMENT;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            pendingChar = 0xdc00 | (c & 0x3ff);
            return 0xd800 | (c >> 10);
        }
        return c;
    }

    public int read() throws IOException {
        if (pendingChar >= 0) {
            int c = pendingChar;
            pendingChar = -1;
            return c;
        }
        return decode();
    }

    public int read(char[] cbuf, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        int n = 0;
        while (n < len) {
            // Once something is read, stop rather than block for more.
            if (n > 0 && pendingChar < 0 && pushedByte < 0 && in.available() <= 0) {
                break;
            }
            int c = read();
            if (c < 0) {
                break;
            }
            cbuf[off + n++] = (char) c;
        }
        return n == 0 ? -1 : n;
    }

    public boolean ready() throws IOException {
        return pendingChar >= 0 || pushedByte >= 0 || in.available() > 0;
    }
}
