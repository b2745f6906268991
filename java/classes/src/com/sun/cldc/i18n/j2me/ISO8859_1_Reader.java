package com.sun.cldc.i18n.j2me;

import java.io.IOException;

import com.sun.cldc.i18n.StreamReader;

public class ISO8859_1_Reader extends StreamReader {
    public int read() throws IOException {
        return in.read();
    }

    public int read(char[] cbuf, int off, int len) throws IOException {
        if (off < 0 || len < 0 || off > cbuf.length - len) {
            throw new IndexOutOfBoundsException();
        }
        if (len == 0) {
            return 0;
        }
        byte[] b = new byte[len];
        int n = in.read(b, 0, len);
        for (int i = 0; i < n; i++) {
            cbuf[off + i] = (char) (b[i] & 0xff);
        }
        return n;
    }

    public long skip(long n) throws IOException {
        return in.skip(n);
    }

    public boolean markSupported() {
        return in.markSupported();
    }

    public void mark(int readAheadLimit) throws IOException {
        in.mark(readAheadLimit);
    }

    public void reset() throws IOException {
        in.reset();
    }
}
