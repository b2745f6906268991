package java.util;

public abstract class TimeZone {
    private static TimeZone defaultZone;

    public TimeZone() {
    }

    public abstract int getOffset(int era, int year, int month, int day, int dayOfWeek, int millis);

    public abstract int getRawOffset();

    public abstract boolean useDaylightTime();

    public String getID() {
        return null;
    }

    public static synchronized TimeZone getTimeZone(String ID) {
        if (ID == null) {
            throw new NullPointerException();
        }
        TimeZone tz = com.sun.cldc.util.j2me.TimeZoneImpl.forID(ID);
        // An ID that is not understood gives GMT.
        return tz != null ? tz : com.sun.cldc.util.j2me.TimeZoneImpl.forID("GMT");
    }

    public static synchronized TimeZone getDefault() {
        if (defaultZone == null) {
            String id = System.getProperty("microedition.timezone");
            defaultZone = getTimeZone(id != null ? id : "UTC");
        }
        return defaultZone;
    }

    public static String[] getAvailableIDs() {
        return com.sun.cldc.util.j2me.TimeZoneImpl.availableIDs();
    }
}
