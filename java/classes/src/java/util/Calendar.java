package java.util;

public abstract class Calendar {
    public static final int YEAR = 1;
    public static final int MONTH = 2;
    public static final int DATE = 5;
    public static final int DAY_OF_MONTH = 5;
    public static final int DAY_OF_WEEK = 7;
    public static final int AM_PM = 9;
    public static final int HOUR = 10;
    public static final int HOUR_OF_DAY = 11;
    public static final int MINUTE = 12;
    public static final int SECOND = 13;
    public static final int MILLISECOND = 14;

    public static final int SUNDAY = 1;
    public static final int MONDAY = 2;
    public static final int TUESDAY = 3;
    public static final int WEDNESDAY = 4;
    public static final int THURSDAY = 5;
    public static final int FRIDAY = 6;
    public static final int SATURDAY = 7;

    public static final int JANUARY = 0;
    public static final int FEBRUARY = 1;
    public static final int MARCH = 2;
    public static final int APRIL = 3;
    public static final int MAY = 4;
    public static final int JUNE = 5;
    public static final int JULY = 6;
    public static final int AUGUST = 7;
    public static final int SEPTEMBER = 8;
    public static final int OCTOBER = 9;
    public static final int NOVEMBER = 10;
    public static final int DECEMBER = 11;

    public static final int AM = 0;
    public static final int PM = 1;

    private static final int FIELD_COUNT = 15;

    protected int[] fields;
    protected boolean[] isSet;
    protected long time;

    // fields always hold a full date; time is stale after set() until computeTime runs.
    private boolean timeValid;
    private TimeZone zone;

    protected Calendar() {
        fields = new int[FIELD_COUNT];
        isSet = new boolean[FIELD_COUNT];
        zone = TimeZone.getDefault();
    }

    public static synchronized Calendar getInstance() {
        return getInstance(TimeZone.getDefault());
    }

    public static synchronized Calendar getInstance(TimeZone zone) {
        Calendar c = new com.sun.cldc.util.j2me.CalendarImpl();
        c.setTimeZone(zone);
        c.setTimeInMillis(System.currentTimeMillis());
        return c;
    }

    public final Date getTime() {
        return new Date(getTimeInMillis());
    }

    public final void setTime(Date date) {
        setTimeInMillis(date.getTime());
    }

    protected long getTimeInMillis() {
        if (!timeValid) {
            computeTime();
            timeValid = true;
            // Fields out of range are carried over, so they read back normalised.
            computeFields();
        }
        return time;
    }

    protected void setTimeInMillis(long millis) {
        time = millis;
        timeValid = true;
        computeFields();
    }

    public final int get(int field) {
        getTimeInMillis();
        return fields[field];
    }

    public final void set(int field, int value) {
        fields[field] = value;
        isSet[field] = true;
        timeValid = false;
        // The hour field set last wins: the other form is marked unset for computeTime.
        if (field == HOUR_OF_DAY) {
            isSet[HOUR] = false;
            isSet[AM_PM] = false;
        } else if (field == HOUR || field == AM_PM) {
            isSet[HOUR_OF_DAY] = false;
        }
    }

    public boolean equals(Object obj) {
        return obj instanceof Calendar && getTimeInMillis() == ((Calendar) obj).getTimeInMillis();
    }

    public boolean before(Object when) {
        return when instanceof Calendar && getTimeInMillis() < ((Calendar) when).getTimeInMillis();
    }

    public boolean after(Object when) {
        return when instanceof Calendar && getTimeInMillis() > ((Calendar) when).getTimeInMillis();
    }

    public void setTimeZone(TimeZone value) {
        long t = getTimeInMillis();
        zone = value;
        setTimeInMillis(t);
    }

    public TimeZone getTimeZone() {
        return zone;
    }

    protected abstract void computeFields();

    protected abstract void computeTime();
}
