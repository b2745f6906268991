package com.sun.cldc.util.j2me;

import java.util.Calendar;

/** The proleptic Gregorian calendar. */
public class CalendarImpl extends Calendar {
    private static final long MS_PER_DAY = 86400000L;

    public CalendarImpl() {
    }

    private static long floorDiv(long a, long b) {
        long q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }

    // Days since 1970-01-01 of a civil date (month 1..12).
    static long daysFromCivil(long y, int m, int d) {
        y -= m <= 2 ? 1 : 0;
        long era = floorDiv(y, 400);
        long yoe = y - era * 400;
        long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    }

    // Fills YEAR, MONTH (0-based), DATE and DAY_OF_WEEK from a day number.
    private void civilFromDays(long z) {
        long days = z;
        z += 719468;
        long era = floorDiv(z, 146097);
        long doe = z - era * 146097;
        long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        long mp = (5 * doy + 2) / 153;
        int d = (int) (doy - (153 * mp + 2) / 5 + 1);
        int m = (int) (mp < 10 ? mp + 3 : mp - 9);
        long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
        fields[YEAR] = (int) y;
        fields[MONTH] = m - 1;
        fields[DATE] = d;
        // 1 January 1970 was a Thursday.
        fields[DAY_OF_WEEK] = (int) (days + 4 - floorDiv(days + 4, 7) * 7) + 1;
    }

    private void fillFields(long local) {
        long days = floorDiv(local, MS_PER_DAY);
        int msInDay = (int) (local - days * MS_PER_DAY);
        civilFromDays(days);
        int hour = msInDay / 3600000;
        fields[HOUR_OF_DAY] = hour;
        fields[AM_PM] = hour >= 12 ? PM : AM;
        fields[HOUR] = hour % 12;
        fields[MINUTE] = (msInDay / 60000) % 60;
        fields[SECOND] = (msInDay / 1000) % 60;
        fields[MILLISECOND] = msInDay % 1000;
    }

    private int offsetAt(long local) {
        long days = floorDiv(local, MS_PER_DAY);
        int msInDay = (int) (local - days * MS_PER_DAY);
        civilFromDays(days);
        return getTimeZone().getOffset(1, fields[YEAR], fields[MONTH], fields[DATE], fields[DAY_OF_WEEK], msInDay);
    }

    protected void computeFields() {
        int raw = getTimeZone().getRawOffset();
        int offset = offsetAt(time + raw);
        fillFields(time + offset);
        for (int i = 0; i < isSet.length; i++) {
            isSet[i] = true;
        }
    }

    protected void computeTime() {
        long year = fields[YEAR];
        long month = fields[MONTH];
        year += floorDiv(month, 12);
        month -= floorDiv(month, 12) * 12;
        long days = daysFromCivil(year, (int) month + 1, 1) + fields[DATE] - 1;
        long hour = isSet[HOUR_OF_DAY] ? fields[HOUR_OF_DAY] : fields[AM_PM] * 12L + fields[HOUR];
        long local = days * MS_PER_DAY + hour * 3600000L + fields[MINUTE] * 60000L
            + fields[SECOND] * 1000L + fields[MILLISECOND];
        int offset = offsetAt(local - getTimeZone().getRawOffset());
        time = local - offset;
    }
}
