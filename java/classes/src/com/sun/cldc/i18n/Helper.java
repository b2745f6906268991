package com.sun.cldc.i18n;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.Reader;
import java.io.UnsupportedEncodingException;
import java.io.Writer;
import java.util.Hashtable;

/** Finds the reader and writer classes of an encoding by name, under the i18n package path. */
public class Helper {
    private static final String FALLBACK_ENCODING = "ISO-8859-1";
    private static String defaultEncoding;

    private Helper() {
    }

    private static String defaultEncoding() {
        if (defaultEncoding == null) {
            String enc = System.getProperty("microedition.encoding");
            defaultEncoding = enc != null ? enc : FALLBACK_ENCODING;
        }
        return defaultEncoding;
    }

    private static String packagePath() {
        String path = System.getProperty("microedition.i18npath");
        return path != null ? path : "com.sun.cldc.i18n.j2me";
    }

    // The class-name stem of an encoding: its aliases map to one stem.
    static String canonical(String enc) {
        String s = enc.toUpperCase().replace('-', '_');
        if (s.equals("ISO8859_1") || s.equals("ISO_8859_1") || s.equals("8859_1") || s.equals("LATIN1")
                || s.equals("ISO_LATIN_1")) {
            return "ISO8859_1";
        }
        if (s.equals("UTF_8") || s.equals("UTF8")) {
            return "UTF_8";
        }
        return s;
    }

    // Codec classes already looked up, by class name: strings convert often.
    private static final Hashtable codecs = new Hashtable();

    private static Object newCodec(String enc, String suffix) {
        String name = packagePath() + "." + canonical(enc) + suffix;
        try {
            Class c = (Class) codecs.get(name);
            if (c == null) {
                c = Class.forName(name);
                codecs.put(name, c);
            }
            return c.newInstance();
        } catch (ClassNotFoundException e) {
        } catch (InstantiationException e) {
        } catch (IllegalAccessException e) {
        }
        return null;
    }

    public static Reader getStreamReader(InputStream is) {
        try {
            return getStreamReader(is, defaultEncoding());
        } catch (UnsupportedEncodingException e) {
            try {
                return getStreamReader(is, FALLBACK_ENCODING);
            } catch (UnsupportedEncodingException x) {
                throw new RuntimeException("no ISO-8859-1 reader");
            }
        }
    }

    public static Reader getStreamReader(InputStream is, String enc) throws UnsupportedEncodingException {
        if (is == null || enc == null) {
            throw new NullPointerException();
        }
        Object codec = newCodec(enc, "_Reader");
        if (codec instanceof StreamReader) {
            return ((StreamReader) codec).open(is, enc);
        }
        int handler = com.sun.cldc.i18n.j2me.Conv.getHandler(enc);
        if (handler >= 0) {
            return new com.sun.cldc.i18n.j2me.ConvReader(handler).open(is, enc);
        }
        throw new UnsupportedEncodingException(enc);
    }

    public static Writer getStreamWriter(OutputStream os) {
        try {
            return getStreamWriter(os, defaultEncoding());
        } catch (UnsupportedEncodingException e) {
            try {
                return getStreamWriter(os, FALLBACK_ENCODING);
            } catch (UnsupportedEncodingException x) {
                throw new RuntimeException("no ISO-8859-1 writer");
            }
        }
    }

    public static Writer getStreamWriter(OutputStream os, String enc) throws UnsupportedEncodingException {
        if (os == null || enc == null) {
            throw new NullPointerException();
        }
        Object codec = newCodec(enc, "_Writer");
        if (codec instanceof StreamWriter) {
            return ((StreamWriter) codec).open(os, enc);
        }
        int handler = com.sun.cldc.i18n.j2me.Conv.getHandler(enc);
        if (handler >= 0) {
            return new com.sun.cldc.i18n.j2me.ConvWriter(handler).open(os, enc);
        }
        throw new UnsupportedEncodingException(enc);
    }

    public static char[] byteToCharArray(byte[] buffer, int offset, int length) {
        try {
            return byteToCharArray(buffer, offset, length, defaultEncoding());
        } catch (UnsupportedEncodingException e) {
            try {
                return byteToCharArray(buffer, offset, length, FALLBACK_ENCODING);
            } catch (UnsupportedEncodingException x) {
                throw new RuntimeException("no ISO-8859-1 reader");
            }
        }
    }

    public static char[] byteToCharArray(byte[] buffer, int offset, int length, String enc)
            throws UnsupportedEncodingException {
        Reader r = getStreamReader(new ByteArrayInputStream(buffer, offset, length), enc);
        // A decoded text has at most one character per byte.
        char[] out = new char[length];
        int n = 0;
        try {
            int got;
            while (n < out.length && (got = r.read(out, n, out.length - n)) > 0) {
                n += got;
            }
            r.close();
        } catch (IOException e) {
            throw new RuntimeException(e.toString());
        }
        if (n == out.length) {
            return out;
        }
        char[] result = new char[n];
        System.arraycopy(out, 0, result, 0, n);
        return result;
    }

    public static byte[] charToByteArray(char[] buffer, int offset, int length) {
        try {
            return charToByteArray(buffer, offset, length, defaultEncoding());
        } catch (UnsupportedEncodingException e) {
            try {
                return charToByteArray(buffer, offset, length, FALLBACK_ENCODING);
            } catch (UnsupportedEncodingException x) {
                throw new RuntimeException("no ISO-8859-1 writer");
            }
        }
    }

    public static byte[] charToByteArray(char[] buffer, int offset, int length, String enc)
            throws UnsupportedEncodingException {
        ByteArrayOutputStream os = new ByteArrayOutputStream(length);
        Writer w = getStreamWriter(os, enc);
        try {
            w.write(buffer, offset, length);
            w.close();
        } catch (IOException e) {
            throw new RuntimeException(e.toString());
        }
        return os.toByteArray();
    }
}
