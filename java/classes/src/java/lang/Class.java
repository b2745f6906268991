package java.lang;

import java.io.InputStream;

public final class Class {
    // Class objects are made by the virtual machine only.
    private Class() {
    }

    public String toString() {
        return (isInterface() ? "interface " : "class ") + getName();
    }

    public static native Class forName(String className) throws ClassNotFoundException;

    public native Object newInstance() throws InstantiationException, IllegalAccessException;

    public native boolean isInstance(Object obj);

    public native boolean isAssignableFrom(Class cls);

    public native boolean isInterface();

    public native boolean isArray();

    public native String getName();

    public InputStream getResourceAsStream(String name) {
        if (name == null) {
            throw new NullPointerException();
        }
        if (name.length() > 0 && name.charAt(0) == '/') {
            name = name.substring(1);
        } else {
            // A relative name is looked up in this class's package.
            String cn = getName();
            int dot = cn.lastIndexOf('.');
            if (dot >= 0) {
                name = cn.substring(0, dot).replace('.', '/') + "/" + name;
            }
        }
        try {
            return new com.sun.midp.io.ResourceInputStream(name);
        } catch (java.io.IOException e) {
            return null;
        }
    }
}
