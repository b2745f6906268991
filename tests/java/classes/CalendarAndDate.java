import java.util.Calendar;
import java.util.Date;
import java.util.TimeZone;

// Calendar fields of instants in UTC, and instants of fields; Date and TimeZone basics.
public class CalendarAndDate {
    static final int[] FIELDS = { Calendar.YEAR, Calendar.MONTH, Calendar.DATE, Calendar.DAY_OF_WEEK,
        Calendar.HOUR_OF_DAY, Calendar.HOUR, Calendar.AM_PM, Calendar.MINUTE, Calendar.SECOND, Calendar.MILLISECOND };

    static String fields(Calendar c) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < FIELDS.length; i++) {
            b.append(i == 0 ? "" : " ").append(c.get(FIELDS[i]));
        }
        return b.toString();
    }

    public static void main(String[] args) {
        TimeZone utc = TimeZone.getTimeZone("UTC");
        Calendar c = Calendar.getInstance(utc);
        long[] instants = { 0L, -1L, 1L, 86399999L, 86400000L, 951782400000L, 951868800000L, 978307199999L,
            1234567890123L, 4102444800000L, 4107542400000L, -2208988800000L, -86400000L * 365, -12219292800000L + 86400000L * 400,
            253402300799999L, 1700000000000L, 946684800000L + 43200000L, 946684800000L + 43199999L };
        for (int i = 0; i < instants.length; i++) {
            c.setTime(new Date(instants[i]));
            System.out.println(instants[i] + ": " + fields(c) + " back " + c.getTime().getTime());
        }

        // Fields to instants, including values that carry into the next month or year.
        int[][] sets = {
            { 2004, Calendar.FEBRUARY, 29, 13, 45, 30, 250 },
            { 2000, Calendar.JANUARY, 1, 0, 0, 0, 0 },
            { 1999, Calendar.DECEMBER, 31, 23, 59, 59, 999 },
            { 2001, Calendar.JANUARY, 32, 0, 0, 0, 0 },
            { 2001, 12, 1, 0, 0, 0, 0 },
            { 2003, Calendar.MARCH, 0, 12, 0, 0, 0 },
            { 1970, Calendar.JANUARY, 1, 0, 0, 0, 1 },
            { 1969, Calendar.DECEMBER, 31, 23, 59, 59, 999 },
            { 1900, Calendar.MARCH, 1, 6, 30, 0, 0 },
            { 2100, Calendar.FEBRUARY, 28, 18, 0, 0, 0 },
            { 2024, Calendar.JULY, 4, 12, 0, 0, 0 },
        };
        for (int i = 0; i < sets.length; i++) {
            c.set(Calendar.YEAR, sets[i][0]);
            c.set(Calendar.MONTH, sets[i][1]);
            c.set(Calendar.DATE, sets[i][2]);
            c.set(Calendar.HOUR_OF_DAY, sets[i][3]);
            c.set(Calendar.MINUTE, sets[i][4]);
            c.set(Calendar.SECOND, sets[i][5]);
            c.set(Calendar.MILLISECOND, sets[i][6]);
            long t = c.getTime().getTime();
            System.out.println("set " + sets[i][0] + "/" + sets[i][1] + "/" + sets[i][2] + ": " + t + " -> " + fields(c));
        }
        // The twelve-hour form: HOUR with AM_PM.
        c.setTime(new Date(0L));
        c.set(Calendar.AM_PM, Calendar.PM);
        c.set(Calendar.HOUR, 3);
        System.out.println("3 PM: " + fields(c));
        c.set(Calendar.HOUR_OF_DAY, 4);
        System.out.println("hour of day 4: " + fields(c));
        c.set(Calendar.DAY_OF_MONTH, 15);
        System.out.println("day of month 15: " + fields(c) + " " + c.get(Calendar.DATE));

        // Fields set one after the other are read together: 31 January, then February, then the 15th.
        c.setTime(new Date(980899200000L));
        c.set(Calendar.MONTH, Calendar.FEBRUARY);
        c.set(Calendar.DATE, 15);
        System.out.println("31 Jan to Feb 15: " + fields(c));
        c.set(Calendar.MONTH, Calendar.APRIL);
        c.set(Calendar.DATE, 31);
        c.set(Calendar.HOUR_OF_DAY, 24);
        System.out.println("31 April 24:00: " + fields(c));

        Calendar a = Calendar.getInstance(utc);
        Calendar b = Calendar.getInstance(utc);
        a.setTime(new Date(1000L));
        b.setTime(new Date(2000L));
        System.out.println("before " + a.before(b) + " " + b.before(a) + " after " + b.after(a) + " " + a.after(b)
            + " equals " + a.equals(b) + " " + a.before(new Date(5000L)));
        b.setTime(new Date(1000L));
        System.out.println("equal times " + a.equals(b) + " " + a.before(b) + " " + a.after(b));

        Date d1 = new Date(123456789L);
        Date d2 = new Date(123456789L);
        System.out.println("date " + d1.getTime() + " " + d1.equals(d2) + " " + d1.hashCode() + " "
            + new Date(-5L).hashCode() + " " + new Date(0x123456789abL).hashCode() + " " + d1.equals(null));
        d2.setTime(5L);
        System.out.println("setTime " + d2.getTime() + " " + d1.equals(d2));
        long now = System.currentTimeMillis();
        long made = new Date().getTime();
        System.out.println("new Date is now: " + (made >= now));

        String[] ids = { "GMT", "UTC" };
        for (int i = 0; i < ids.length; i++) {
            TimeZone z = TimeZone.getTimeZone(ids[i]);
            System.out.println(ids[i] + ": " + z.getID() + " " + z.getRawOffset() + " " + z.useDaylightTime() + " "
                + z.getOffset(1, 2020, Calendar.JUNE, 1, Calendar.MONDAY, 0));
        }
        System.out.println("default " + TimeZone.getDefault().getID() + " " + TimeZone.getDefault().getRawOffset()
            + " " + Calendar.getInstance().getTimeZone().getID());
        System.out.println("unknown zone " + TimeZone.getTimeZone("No/Such_Zone").getID());
        // Fixed offsets written as GMT+hh:mm, GMT-h or GMT+hhmm.
        String[] custom = { "GMT+05:30", "GMT-8", "GMT+0130", "GMT-23:59" };
        for (int i = 0; i < custom.length; i++) {
            TimeZone z = TimeZone.getTimeZone(custom[i]);
            Calendar local = Calendar.getInstance(z);
            local.setTime(new Date(951825600000L));
            System.out.println(custom[i] + ": " + z.getID() + " " + z.getRawOffset() + " " + fields(local));
            local.set(Calendar.HOUR_OF_DAY, 0);
            local.set(Calendar.MINUTE, 0);
            System.out.println("  local midnight " + local.getTime().getTime());
        }
        boolean gmt = false;
        String[] available = TimeZone.getAvailableIDs();
        for (int i = 0; i < available.length; i++) {
            gmt |= available[i].equals("GMT");
        }
        System.out.println("GMT available " + gmt);
    }
}
