package com.sun.cldc.i18n;

import java.io.IOException;
import java.io.OutputStream;
import java.io.UnsupportedEncodingException;
import java.io.Writer;

/** An encoder of one encoding over a byte stream; found by name and made with newInstance. */
public abstract class StreamWriter extends Writer {
    protected OutputStream out;

    public Writer open(OutputStream out, String enc) throws UnsupportedEncodingException {
        this.out = out;
        return this;
    }

    public void flush() throws IOException {
        out.flush();
    }

    public void close() throws IOException {
        out.close();
    }
}
