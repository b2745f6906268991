package java.lang;

import java.io.UnsupportedEncodingException;

public final class String {
    // Field order is read by the virtual machine: value, offset, count.
    private char[] value;
    private int offset;
    private int count;

    public String() {
        value = new char[0];
    }

    public String(String value) {
        this.value = value.value;
        this.offset = value.offset;
        this.count = value.count;
    }

    public String(char[] value) {
        this(value, 0, value.length);
    }

    public String(char[] value, int offset, int count) {
        if (offset < 0) {
            throw new StringIndexOutOfBoundsException(offset);
        }
        if (count < 0) {
            throw new StringIndexOutOfBoundsException(count);
        }
        if (offset > value.length - count) {
            throw new StringIndexOutOfBoundsException(offset + count);
        }
        this.value = new char[count];
        System.arraycopy(value, offset, this.value, 0, count);
        this.count = count;
    }

    public String(byte[] bytes, int off, int len, String enc) throws UnsupportedEncodingException {
        if (enc == null) {
            throw new NullPointerException();
        }
        checkBytes(bytes, off, len);
        value = com.sun.cldc.i18n.Helper.byteToCharArray(bytes, off, len, enc);
        count = value.length;
    }

    public String(byte[] bytes, String enc) throws UnsupportedEncodingException {
        this(bytes, 0, bytes.length, enc);
    }

    public String(byte[] bytes, int off, int len) {
        checkBytes(bytes, off, len);
        value = com.sun.cldc.i18n.Helper.byteToCharArray(bytes, off, len);
        count = value.length;
    }

    public String(byte[] bytes) {
        this(bytes, 0, bytes.length);
    }

    public String(StringBuffer buffer) {
        String s = buffer.toString();
        value = s.value;
        offset = s.offset;
        count = s.count;
    }

    // Shares the array: for callers that hand over a buffer they no longer touch.
    String(int offset, int count, char[] value) {
        this.value = value;
        this.offset = offset;
        this.count = count;
    }

    private static void checkBytes(byte[] bytes, int off, int len) {
        if (off < 0 || len < 0 || off > bytes.length - len) {
            throw new StringIndexOutOfBoundsException();
        }
    }

    public int length() {
        return count;
    }

    public native char charAt(int index);

    public void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin) {
        if (srcBegin < 0) {
            throw new StringIndexOutOfBoundsException(srcBegin);
        }
        if (srcEnd > count) {
            throw new StringIndexOutOfBoundsException(srcEnd);
        }
        if (srcBegin > srcEnd) {
            throw new StringIndexOutOfBoundsException(srcEnd - srcBegin);
        }
        System.arraycopy(value, offset + srcBegin, dst, dstBegin, srcEnd - srcBegin);
    }

    public byte[] getBytes(String enc) throws UnsupportedEncodingException {
        if (enc == null) {
            throw new NullPointerException();
        }
        return com.sun.cldc.i18n.Helper.charToByteArray(value, offset, count, enc);
    }

    public byte[] getBytes() {
        return com.sun.cldc.i18n.Helper.charToByteArray(value, offset, count);
    }

    public native boolean equals(Object anObject);

    public int compareTo(String anotherString) {
        String other = anotherString;
        int common = Math.min(count, other.count);
        for (int k = 0; k < common; k++) {
            int diff = value[offset + k] - other.value[other.offset + k];
            if (diff != 0) {
                return diff;
            }
        }
        return count - other.count;
    }

    public boolean regionMatches(boolean ignoreCase, int toffset, String other, int ooffset, int len) {
        if (ooffset < 0 || toffset < 0 || toffset > (long) count - len || ooffset > (long) other.count - len) {
            return false;
        }
        for (int k = 0; k < len; k++) {
            char a = value[offset + toffset + k];
            char b = other.value[other.offset + ooffset + k];
            if (a != b && !(ignoreCase && sameIgnoringCase(a, b))) {
                return false;
            }
        }
        return true;
    }

    private static boolean sameIgnoringCase(char a, char b) {
        char upperA = Character.toUpperCase(a);
        char upperB = Character.toUpperCase(b);
        return upperA == upperB || Character.toLowerCase(upperA) == Character.toLowerCase(upperB);
    }

    public boolean startsWith(String prefix, int toffset) {
        if (toffset < 0 || toffset > count - prefix.count) {
            return false;
        }
        for (int k = 0; k < prefix.count; k++) {
            if (value[offset + toffset + k] != prefix.value[prefix.offset + k]) {
                return false;
            }
        }
        return true;
    }

    public boolean startsWith(String prefix) {
        return startsWith(prefix, 0);
    }

    public boolean endsWith(String suffix) {
        return startsWith(suffix, count - suffix.count);
    }

    public int hashCode() {
        int h = 0;
        char[] v = value;
        int end = offset + count;
        for (int i = offset; i < end; i++) {
            h = 31 * h + v[i];
        }
        return h;
    }

    public native int indexOf(int ch);

    public native int indexOf(int ch, int fromIndex);

    public int lastIndexOf(int ch) {
        return lastIndexOf(ch, count - 1);
    }

    public int lastIndexOf(int ch, int fromIndex) {
        if (fromIndex >= count) {
            fromIndex = count - 1;
        }
        char[] v = value;
        for (int i = offset + fromIndex; i >= offset; i--) {
            if (v[i] == ch) {
                return i - offset;
            }
        }
        return -1;
    }

    public int indexOf(String str) {
        return indexOf(str, 0);
    }

    public int indexOf(String str, int fromIndex) {
        if (fromIndex < 0) {
            fromIndex = 0;
        }
        int n = str.count;
        if (fromIndex >= count) {
            return (n == 0) ? count : -1;
        }
        char[] v = value;
        char[] s = str.value;
        int so = str.offset;
        int last = count - n;
        outer:
        for (int i = fromIndex; i <= last; i++) {
            for (int k = 0; k < n; k++) {
                if (v[offset + i + k] != s[so + k]) {
                    continue outer;
                }
            }
            return i;
        }
        return -1;
    }

    public String substring(int beginIndex) {
        return substring(beginIndex, count);
    }

    public String substring(int beginIndex, int endIndex) {
        if (beginIndex < 0) {
            throw new StringIndexOutOfBoundsException(beginIndex);
        }
        if (endIndex > count) {
            throw new StringIndexOutOfBoundsException(endIndex);
        }
        if (beginIndex > endIndex) {
            throw new StringIndexOutOfBoundsException(endIndex - beginIndex);
        }
        if (beginIndex == 0 && endIndex == count) {
            return this;
        }
        return new String(offset + beginIndex, endIndex - beginIndex, value);
    }

    public String concat(String str) {
        int otherLen = str.count;
        if (otherLen == 0) {
            return this;
        }
        char[] buf = new char[count + otherLen];
        getChars(0, count, buf, 0);
        str.getChars(0, otherLen, buf, count);
        return new String(0, buf.length, buf);
    }

    public String replace(char oldChar, char newChar) {
        if (oldChar == newChar) {
            return this;
        }
        int i = indexOf(oldChar);
        if (i < 0) {
            return this;
        }
        char[] buf = toCharArray();
        for (; i < buf.length; i++) {
            if (buf[i] == oldChar) {
                buf[i] = newChar;
            }
        }
        return new String(0, buf.length, buf);
    }

    public String toLowerCase() {
        char[] v = value;
        int end = offset + count;
        for (int i = offset; i < end; i++) {
            char c = v[i];
            if (Character.toLowerCase(c) != c) {
                char[] buf = toCharArray();
                for (int k = i - offset; k < buf.length; k++) {
                    buf[k] = Character.toLowerCase(buf[k]);
                }
                return new String(0, buf.length, buf);
            }
        }
        return this;
    }

    public String toUpperCase() {
        char[] v = value;
        int end = offset + count;
        for (int i = offset; i < end; i++) {
            char c = v[i];
            if (Character.toUpperCase(c) != c) {
                char[] buf = toCharArray();
                for (int k = i - offset; k < buf.length; k++) {
                    buf[k] = Character.toUpperCase(buf[k]);
                }
                return new String(0, buf.length, buf);
            }
        }
        return this;
    }

    public String trim() {
        int begin = 0;
        int end = count;
        while (begin < end && value[offset + begin] <= ' ') {
            begin++;
        }
        while (end > begin && value[offset + end - 1] <= ' ') {
            end--;
        }
        return substring(begin, end);
    }

    public String toString() {
        return this;
    }

    public char[] toCharArray() {
        char[] result = new char[count];
        System.arraycopy(value, offset, result, 0, count);
        return result;
    }

    public static String valueOf(Object obj) {
        return obj == null ? "null" : obj.toString();
    }

    public static String valueOf(char[] data) {
        return new String(data);
    }

    public static String valueOf(char[] data, int offset, int count) {
        return new String(data, offset, count);
    }

    public static String valueOf(boolean b) {
        return b ? "true" : "false";
    }

    public static String valueOf(char c) {
        char[] buf = new char[1];
        buf[0] = c;
        return new String(0, 1, buf);
    }

    public static String valueOf(int i) {
        return Integer.toString(i);
    }

    public static String valueOf(long l) {
        return Long.toString(l);
    }
}
