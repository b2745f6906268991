package com.sun.midp.midletsuite;

import java.io.IOException;
import java.io.UnsupportedEncodingException;
import java.util.Hashtable;

import com.sun.midp.io.j2me.storage.RandomAccessStream;

/** The running suite: its descriptor's attributes, then its manifest's. */
public class MIDletSuiteImpl {
    private static final int DESCRIPTOR_MAX = 65536;

    private final Hashtable jad;
    private final Hashtable manifest;

    private MIDletSuiteImpl(Hashtable jad, Hashtable manifest) {
        this.jad = jad;
        this.manifest = manifest;
    }

    /**
     * The suite of a descriptor path ("....jad"): the descriptor when it can be read, and the
     * manifest of the archive beside it.
     */
    public static MIDletSuiteImpl open(String descriptorName) {
        Hashtable jad = new Hashtable();
        Hashtable manifest = new Hashtable();
        if (descriptorName != null && descriptorName.length() > 0) {
            try {
                parse(text(readFile(descriptorName)), false, jad);
            } catch (IOException e) {
                // a suite without a descriptor
            }
            String jar = descriptorName.substring(0, descriptorName.length() - 1) + "r";
            try {
                parse(text(JarReader.readJarEntry(jar, "META-INF/MANIFEST.MF")), true, manifest);
            } catch (IOException e) {
                // a suite without a manifest
            }
        }
        return new MIDletSuiteImpl(jad, manifest);
    }

    public String getProperty(String key) {
        if (key == null) {
            return null;
        }
        String v = (String) jad.get(key);
        return v != null ? v : (String) manifest.get(key);
    }

    private static byte[] readFile(String name) throws IOException {
        RandomAccessStream s = new RandomAccessStream();
        s.connect(name, RandomAccessStream.READ);
        try {
            int size = s.getSizeOf();
            if (size < 0 || size > DESCRIPTOR_MAX) {
                throw new IOException("descriptor too large");
            }
            byte[] b = new byte[size];
            int done = 0;
            while (done < size) {
                int n = s.readBytes(b, done, size - done);
                if (n <= 0) {
                    break;
                }
                done += n;
            }
            return b;
        } finally {
            s.disconnect();
        }
    }

    private static String text(byte[] b) {
        try {
            return new String(b, "UTF-8");
        } catch (UnsupportedEncodingException e) {
            return new String(b);
        }
    }

    private static boolean blank(char c) {
        return c == ' ' || c == '\t';
    }

    /** Lines of "name: value"; a manifest's continuation lines join the line before. */
    static void parse(String text, boolean joinContinuations, Hashtable out) {
        StringBuffer joined = new StringBuffer(text.length());
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '\r') {
                continue;
            }
            if (joinContinuations && c == '\n' && i + 1 < text.length() && blank(text.charAt(i + 1))) {
                i++;
                continue;
            }
            joined.append(c);
        }
        String all = joined.toString();
        int start = 0;
        while (start < all.length()) {
            int end = all.indexOf('\n', start);
            if (end < 0) {
                end = all.length();
            }
            String line = all.substring(start, end);
            int colon = line.indexOf(':');
            if (colon > 0) {
                String name = line.substring(0, colon).trim();
                String value = line.substring(colon + 1).trim();
                if (name.length() > 0 && out.get(name) == null) {
                    out.put(name, value);
                }
            }
            start = end + 1;
        }
    }

    public static native void storeCurrentMidletName(String name);
}
