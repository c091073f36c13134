// Generated from schema/ by clients/node/scripts/generate-types.js: do not edit.
/* eslint-disable */
/**
 * The result of contacts.get.
 */
export type ContactsGetResult =
  | ContactDetail
  | {
      /**
       * several contacts have that name
       */
      multiple: true;
      /**
       * how many
       */
      total: number;
      /**
       * the first 20
       */
      candidates: ContactSummary[];
      /**
       * what to do next
       */
      hint: string;
    };

/**
 * How an item repeats.
 */
export interface Recurrence {
  /**
   * "none" removes the repetition
   */
  frequency: 'daily' | 'weekly' | 'monthly' | 'yearly' | 'none';
  /**
   * every n periods, 1 … 999
   */
  interval?: number;
  /**
   * the last date of the repetition (a bare date: through that day)
   */
  until?: string;
  /**
   * the number of occurrences (read only without until)
   */
  count?: number;
  /**
   * weekdays, for weekly repetitions
   */
  days_of_week?: string[];
}
/**
 * The account a calendar or list belongs to.
 */
export interface SourceBrief {
  /**
   * the account's id
   */
  id: string;
  /**
   * the account's title
   */
  name: string;
  /**
   * the account's kind
   */
  type: 'local' | 'exchange' | 'caldav' | 'mobileme' | 'subscribed' | 'birthdays' | 'unknown';
}
/**
 * An account.
 */
export interface Source {
  /**
   * the account's id
   */
  id: string;
  /**
   * the account's title
   */
  name: string;
  /**
   * the account's kind
   */
  type: 'local' | 'exchange' | 'caldav' | 'mobileme' | 'subscribed' | 'birthdays' | 'unknown';
  /**
   * the ids of its calendars (or lists), sorted
   */
  container_ids: string[];
  /**
   * an account delegated by someone else
   */
  is_delegate: boolean;
}
export interface Sources {
  /**
   * the accounts
   */
  sources: Source[];
}
/**
 * An event calendar or a reminder list.
 */
export interface Container {
  /**
   * the calendar's (or list's) id
   */
  id: string;
  /**
   * its title
   */
  name: string;
  /**
   * its colour as #RRGGBB, null when it has none
   */
  color: string | null;
  /**
   * its kind
   */
  type: 'local' | 'caldav' | 'exchange' | 'subscription' | 'birthday' | 'unknown';
  /**
   * items can be added and changed
   */
  writable: boolean;
  /**
   * where new items go
   */
  is_default: boolean;
  /**
   * the calendar itself cannot be changed or deleted
   */
  immutable: boolean;
  /**
   * a subscribed calendar
   */
  subscribed: boolean;
  source?: SourceBrief;
}
/**
 * What was deleted.
 */
export interface ContainerDeleted {
  /**
   * the calendar is gone
   */
  deleted: true;
  container: Container;
}
/**
 * The calendar (or list) that would be deleted with everything in it.
 */
export interface ContainerQuestion {
  container: Container;
}
/**
 * The authorisation state of a data group.
 */
export interface GroupStatus {
  /**
   * an authorisation state
   */
  authorization: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'unknown';
  /**
   * authorization is granted
   */
  full_access: boolean;
  /**
   * the computer's zone, e.g. Europe/Berlin
   */
  timezone: string;
  /**
   * the system version, then the kernel's name and release
   */
  os_version: string;
  /**
   * how many calendars (or lists) there are; only when granted
   */
  containers?: number;
  /**
   * where new items go; only when granted and there is one
   */
  default?: {
    /**
     * its id
     */
    id: string;
    /**
     * its title
     */
    name: string;
  };
  /**
   * what to do to get access; only when not granted
   */
  hint?: string;
}
export interface PageFields {
  /**
   * how many items matched, before paging
   */
  total: number;
  /**
   * more pages follow
   */
  has_more: boolean;
  /**
   * only when has_more: the offset of the next page, as decimal text
   */
  next_cursor?: string;
}
/**
 * An event as listings show it.
 */
export interface EventSummary {
  /**
   * the event's id; an occurrence of a series is the series id, "@" and its start
   */
  event_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * the start: a day for all-day events, else an instant; null when none
   */
  start: string | null;
  /**
   * the end, likewise
   */
  end: string | null;
  /**
   * an all-day event
   */
  all_day: boolean;
  /**
   * its calendar's title
   */
  calendar: string;
  /**
   * its calendar's id
   */
  calendar_id: string;
  /**
   * part of a repeating series (or a changed occurrence of one)
   */
  recurring: boolean;
  /**
   * where; only when set
   */
  location?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * only when not busy
   */
  availability?: 'free' | 'tentative' | 'unavailable';
  /**
   * only when cancelled
   */
  status?: 'canceled';
  /**
   * the organiser's name or address
   */
  organizer?: string;
  /**
   * how many attendees
   */
  attendee_count?: number;
  /**
   * the person's own answer, when invited
   */
  my_status?: 'pending' | 'accepted' | 'declined' | 'tentative' | 'delegated' | 'completed' | 'in_process' | 'unknown';
}
/**
 * An event in full.
 */
export interface EventDetail {
  /**
   * the event's id; an occurrence of a series is the series id, "@" and its start
   */
  event_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * the start: a day for all-day events, else an instant; null when none
   */
  start: string | null;
  /**
   * the end, likewise
   */
  end: string | null;
  /**
   * an all-day event
   */
  all_day: boolean;
  /**
   * its calendar's title
   */
  calendar: string;
  /**
   * its calendar's id
   */
  calendar_id: string;
  /**
   * part of a repeating series (or a changed occurrence of one)
   */
  recurring: boolean;
  /**
   * where; only when set
   */
  location?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * only when not busy
   */
  availability?: 'free' | 'tentative' | 'unavailable';
  /**
   * only when cancelled
   */
  status?: 'canceled';
  /**
   * the organiser's name or address
   */
  organizer?: string;
  /**
   * how many attendees
   */
  attendee_count?: number;
  /**
   * the person's own answer, when invited
   */
  my_status?: 'pending' | 'accepted' | 'declined' | 'tentative' | 'delegated' | 'completed' | 'in_process' | 'unknown';
  /**
   * the first 20 attendees
   */
  attendees?: {
    /**
     * name or address
     */
    name: string;
    /**
     * an attendee's answer
     */
    status: 'pending' | 'accepted' | 'declined' | 'tentative' | 'delegated' | 'completed' | 'in_process' | 'unknown';
    /**
     * address, when known
     */
    email?: string;
    /**
     * the person
     */
    is_me?: true;
  }[];
  /**
   * the repetition rule as RRULE text (FREQ=WEEKLY;BYDAY=MO)
   */
  recurrence?: string;
  /**
   * an occurrence changed on its own
   */
  detached?: true;
  /**
   * the alarms
   */
  alarms?: (
    | {
        /**
         * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
         */
        at: string;
      }
    | {
        /**
         * minutes before the start
         */
        minutes_before: number;
      }
  )[];
  /**
   * the zone its times are kept in
   */
  time_zone?: string;
  /**
   * the id other programs know it by (its UID)
   */
  external_id?: string;
  /**
   * when it last changed
   */
  modified?: string;
}
export interface EventFields {
  /**
   * the title
   */
  title?: string;
  /**
   * the start
   */
  start?: string;
  /**
   * the end (default: an hour after the start, or the start day for all-day events)
   */
  end?: string;
  /**
   * an all-day event (start and end are then days)
   */
  all_day?: boolean;
  /**
   * where; null or "" clears it
   */
  location?: string | null;
  /**
   * notes, kept as sent; null or "" clears them
   */
  notes?: string | null;
  /**
   * an absolute URL; null or "" clears it
   */
  url?: string | null;
  /**
   * replaces every alarm: minutes before the start (at most 10; [] removes them)
   *
   * @maxItems 10
   */
  alarms_minutes_before?:
    | []
    | [number]
    | [number, number]
    | [number, number, number]
    | [number, number, number, number]
    | [number, number, number, number, number]
    | [number, number, number, number, number, number]
    | [number, number, number, number, number, number, number]
    | [number, number, number, number, number, number, number, number]
    | [number, number, number, number, number, number, number, number, number]
    | [number, number, number, number, number, number, number, number, number, number];
  recurrence?: Recurrence;
  /**
   * the calendar, by id or title (it must be writable)
   */
  calendar?: string;
}
/**
 * A reminder as listings show it.
 */
export interface ReminderSummary {
  /**
   * the reminder's id
   */
  reminder_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * done
   */
  completed: boolean;
  /**
   * its list's title
   */
  list: string;
  /**
   * its list's id
   */
  list_id: string;
  /**
   * when it is due: a day, or an instant; only when set
   */
  due?: string;
  /**
   * due on a day, without a time
   */
  due_all_day?: true;
  /**
   * only when set
   */
  priority?: 'high' | 'medium' | 'low';
  /**
   * when it was done
   */
  completed_at?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * it repeats
   */
  recurring?: true;
}
/**
 * A reminder in full.
 */
export interface ReminderDetail {
  /**
   * the reminder's id
   */
  reminder_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * done
   */
  completed: boolean;
  /**
   * its list's title
   */
  list: string;
  /**
   * its list's id
   */
  list_id: string;
  /**
   * when it is due: a day, or an instant; only when set
   */
  due?: string;
  /**
   * due on a day, without a time
   */
  due_all_day?: true;
  /**
   * only when set
   */
  priority?: 'high' | 'medium' | 'low';
  /**
   * when it was done
   */
  completed_at?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * it repeats
   */
  recurring?: true;
  /**
   * the repetition rule as RRULE text
   */
  recurrence?: string;
  /**
   * the alarms
   */
  alarms?: (
    | {
        /**
         * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
         */
        at: string;
      }
    | {
        /**
         * minutes before the due time
         */
        minutes_before: number;
      }
    | {
        /**
         * the place's title
         */
        location: string;
      }
  )[];
  /**
   * when it starts, when set
   */
  start?: string;
  /**
   * when it was made
   */
  created?: string;
  /**
   * when it last changed
   */
  modified?: string;
}
export interface ReminderFields {
  /**
   * the title
   */
  title?: string;
  /**
   * notes, kept as sent; null or "" clears them
   */
  notes?: string | null;
  /**
   * an absolute URL; null or "" clears it
   */
  url?: string | null;
  /**
   * the priority
   */
  priority?: 'high' | 'medium' | 'low' | 'none';
  /**
   * when it is due: a bare day (no time, no alarm) or a date-time (with an alarm then); null or "" clears it
   */
  due?: string | null | '';
  /**
   * false removes the alarm at the due time (read only without due)
   */
  alarm?: boolean;
  recurrence?: Recurrence;
  /**
   * the list, by id or title (it must be writable)
   */
  list?: string;
}
export interface Labeled {
  /**
   * the value
   */
  value: string;
  /**
   * home, work, mobile, … or a label of the person's own
   */
  label?: string;
}
/**
 * A contact as listings show it.
 */
export interface ContactSummary {
  /**
   * the contact's id
   */
  id: string;
  /**
   * the name as shown
   */
  name: string;
  /**
   * the company
   */
  organization?: string;
  /**
   * the job title
   */
  job_title?: string;
  /**
   * a company rather than a person
   */
  company?: true;
  /**
   * email addresses
   */
  emails: Labeled[];
  /**
   * phone numbers
   */
  phones: Labeled[];
  /**
   * the birthday: YYYY-MM-DD, or --MM-DD without a year
   */
  birthday?: string;
}
/**
 * A contact in full.
 */
export interface ContactDetail {
  /**
   * the contact's id
   */
  id: string;
  /**
   * the name as shown
   */
  name: string;
  /**
   * the company
   */
  organization?: string;
  /**
   * the job title
   */
  job_title?: string;
  /**
   * a company rather than a person
   */
  company?: true;
  /**
   * email addresses
   */
  emails: Labeled[];
  /**
   * phone numbers
   */
  phones: Labeled[];
  /**
   * the birthday: YYYY-MM-DD, or --MM-DD without a year
   */
  birthday?: string;
  /**
   * given name
   */
  first_name?: string;
  /**
   * family name
   */
  last_name?: string;
  /**
   * middle name
   */
  middle_name?: string;
  /**
   * nickname
   */
  nickname?: string;
  /**
   * prefix
   */
  name_prefix?: string;
  /**
   * suffix
   */
  name_suffix?: string;
  /**
   * previous family name
   */
  maiden_name?: string;
  /**
   * phonetic given name
   */
  phonetic_first_name?: string;
  /**
   * phonetic middle name
   */
  phonetic_middle_name?: string;
  /**
   * phonetic family name
   */
  phonetic_last_name?: string;
  /**
   * department
   */
  department?: string;
  /**
   * the note, cut to 4000 characters
   */
  note?: string;
  /**
   * the note was cut
   */
  note_truncated?: true;
  /**
   * the system keeps the note from this program
   */
  note_unavailable?: true;
  /**
   * postal addresses
   */
  addresses: {
    /**
     * home, work, …
     */
    label?: string;
    /**
     * street
     */
    street?: string;
    /**
     * city
     */
    city?: string;
    /**
     * state
     */
    state?: string;
    /**
     * postal code
     */
    zip?: string;
    /**
     * country
     */
    country?: string;
    /**
     * ISO country code
     */
    country_code?: string;
    /**
     * the address on one line
     */
    formatted?: string;
  }[];
  /**
   * web addresses
   */
  urls?: Labeled[];
  /**
   * social profiles
   */
  social_profiles?: {
    /**
     * the service
     */
    service?: string;
    /**
     * the user name
     */
    username?: string;
    /**
     * the profile's link
     */
    url?: string;
  }[];
  /**
   * messaging addresses
   */
  instant_messages?: {
    /**
     * the service
     */
    service: string;
    /**
     * the user name
     */
    username: string;
  }[];
  /**
   * related people
   */
  related_names?: Labeled[];
  /**
   * other dates (anniversaries)
   */
  dates?: Labeled[];
}
export interface ContactChanges {
  /**
   * given name; "" clears it
   */
  firstName?: string;
  /**
   * family name; "" clears it
   */
  lastName?: string;
  /**
   * middle name; "" clears it
   */
  middleName?: string;
  /**
   * nickname; "" clears it
   */
  nickname?: string;
  /**
   * company; "" clears it
   */
  organization?: string;
  /**
   * job title; "" clears it
   */
  jobTitle?: string;
  /**
   * department; "" clears it
   */
  department?: string;
  /**
   * note; "" clears it
   */
  note?: string;
  /**
   * replaces every email address (at most 50)
   *
   * @maxItems 50
   */
  emails?: {
    /**
     * the address
     */
    value: string;
    /**
     * home, work, … or a label of one's own
     */
    label?: string;
  }[];
  /**
   * replaces every phone number (at most 50)
   *
   * @maxItems 50
   */
  phones?: {
    /**
     * the number
     */
    value: string;
    /**
     * mobile, home, work, … or a label of one's own
     */
    label?: string;
  }[];
  /**
   * replaces every postal address (at most 50)
   *
   * @maxItems 50
   */
  addresses?: {
    /**
     * home, work, …
     */
    label?: string;
    /**
     * street
     */
    street?: string;
    /**
     * city
     */
    city?: string;
    /**
     * state
     */
    state?: string;
    /**
     * postal code
     */
    zip?: string;
    /**
     * country
     */
    country?: string;
    /**
     * ISO country code
     */
    countryCode?: string;
  }[];
  /**
   * replaces every web address (at most 50)
   *
   * @maxItems 50
   */
  urls?: {
    /**
     * the address
     */
    value: string;
    /**
     * homepage, work, … or a label of one's own
     */
    label?: string;
  }[];
  /**
   * sets the home page ("" removes it)
   */
  homePage?: string;
  /**
   * YYYY-MM-DD, or --MM-DD without a year; "" removes it
   */
  birthday?: string;
  /**
   * true repeats a request that answered needs_confirmation, once the person agreed
   */
  confirmed?: boolean;
}
/**
 * What is at a coordinate; each key only when known.
 */
export interface Placemark {
  /**
   * a place was found; false: no other keys but the coordinate
   */
  found: boolean;
  /**
   * the place's name
   */
  name?: string;
  /**
   * house number and street
   */
  street?: string;
  /**
   * district
   */
  sub_locality?: string;
  /**
   * city
   */
  locality?: string;
  /**
   * county
   */
  sub_administrative_area?: string;
  /**
   * state or province
   */
  administrative_area?: string;
  /**
   * postal code
   */
  postal_code?: string;
  /**
   * country
   */
  country?: string;
  /**
   * ISO country code
   */
  country_code?: string;
  /**
   * ocean
   */
  ocean?: string;
  /**
   * lake or river
   */
  inland_water?: string;
  /**
   * the place's zone
   */
  time_zone?: string;
  /**
   * the address on one line
   */
  formatted?: string;
  [k: string]: unknown | undefined;
}
/**
 * A Finder tag.
 */
export interface Tag {
  /**
   * the tag's name
   */
  name: string;
  /**
   * the tag's colour
   */
  color: 'none' | 'gray' | 'green' | 'purple' | 'blue' | 'yellow' | 'red' | 'orange';
}
/**
 * The params of permissions.status.
 */
export interface PermissionsStatusParams {}
/**
 * The result of permissions.status.
 */
export interface PermissionsStatusResult {
  /**
   * a status word
   */
  calendar: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'services_off' | 'unknown';
  /**
   * a status word
   */
  reminders: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'services_off' | 'unknown';
  /**
   * a status word
   */
  contacts: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'services_off' | 'unknown';
  /**
   * a status word
   */
  location: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'services_off' | 'unknown';
  /**
   * a status word
   */
  accessibility: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'services_off' | 'unknown';
  /**
   * a status word
   */
  screen: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'services_off' | 'unknown';
}
/**
 * The params of permissions.request.
 */
export interface PermissionsRequestParams {
  /**
   * which access
   */
  kind: 'calendar' | 'reminders' | 'contacts' | 'location' | 'accessibility' | 'screen';
}
/**
 * The result of permissions.request.
 */
export interface PermissionsRequestResult {
  /**
   * a status word
   */
  status: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'services_off' | 'unknown';
  /**
   * the System Settings link of the privacy pane
   */
  settingsUrl: string;
}
/**
 * The params of calendar.status.
 */
export interface CalendarStatusParams {}
/**
 * The result of calendar.status.
 */
export interface CalendarStatusResult {
  /**
   * an authorisation state
   */
  authorization: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'unknown';
  /**
   * authorization is granted
   */
  full_access: boolean;
  /**
   * the computer's zone, e.g. Europe/Berlin
   */
  timezone: string;
  /**
   * the system version, then the kernel's name and release
   */
  os_version: string;
  /**
   * how many calendars (or lists) there are; only when granted
   */
  containers?: number;
  /**
   * where new items go; only when granted and there is one
   */
  default?: {
    /**
     * its id
     */
    id: string;
    /**
     * its title
     */
    name: string;
  };
  /**
   * what to do to get access; only when not granted
   */
  hint?: string;
}
/**
 * The params of calendar.sources.
 */
export interface CalendarSourcesParams {}
/**
 * The result of calendar.sources.
 */
export interface CalendarSourcesResult {
  /**
   * the accounts
   */
  sources: Source[];
}
/**
 * The params of calendar.calendars.list.
 */
export interface CalendarCalendarsListParams {
  /**
   * only those items can be added to
   */
  writable_only?: boolean;
  /**
   * only those of this account
   */
  source_id?: string;
}
/**
 * The result of calendar.calendars.list.
 */
export interface CalendarCalendarsListResult {
  /**
   * the calendars
   */
  calendars: Container[];
}
/**
 * The params of calendar.calendars.get.
 */
export interface CalendarCalendarsGetParams {
  /**
   * the calendar's id
   */
  calendar_id: string;
}
/**
 * The result of calendar.calendars.get.
 */
export interface CalendarCalendarsGetResult {
  /**
   * the calendar's (or list's) id
   */
  id: string;
  /**
   * its title
   */
  name: string;
  /**
   * its colour as #RRGGBB, null when it has none
   */
  color: string | null;
  /**
   * its kind
   */
  type: 'local' | 'caldav' | 'exchange' | 'subscription' | 'birthday' | 'unknown';
  /**
   * items can be added and changed
   */
  writable: boolean;
  /**
   * where new items go
   */
  is_default: boolean;
  /**
   * the calendar itself cannot be changed or deleted
   */
  immutable: boolean;
  /**
   * a subscribed calendar
   */
  subscribed: boolean;
  source?: SourceBrief;
}
/**
 * The params of calendar.calendars.create.
 */
export interface CalendarCalendarsCreateParams {
  /**
   * its title (one line)
   */
  name: string;
  /**
   * its colour
   */
  color?: string;
  /**
   * the account (default: where the default one is)
   */
  source_id?: string;
}
/**
 * The result of calendar.calendars.create.
 */
export interface CalendarCalendarsCreateResult {
  /**
   * the calendar's (or list's) id
   */
  id: string;
  /**
   * its title
   */
  name: string;
  /**
   * its colour as #RRGGBB, null when it has none
   */
  color: string | null;
  /**
   * its kind
   */
  type: 'local' | 'caldav' | 'exchange' | 'subscription' | 'birthday' | 'unknown';
  /**
   * items can be added and changed
   */
  writable: boolean;
  /**
   * where new items go
   */
  is_default: boolean;
  /**
   * the calendar itself cannot be changed or deleted
   */
  immutable: boolean;
  /**
   * a subscribed calendar
   */
  subscribed: boolean;
  source?: SourceBrief;
}
/**
 * The params of calendar.calendars.update.
 */
export interface CalendarCalendarsUpdateParams {
  /**
   * the calendar's id
   */
  calendar_id: string;
  /**
   * the new title (one line)
   */
  name?: string;
  /**
   * the new colour
   */
  color?: string;
}
/**
 * The result of calendar.calendars.update.
 */
export interface CalendarCalendarsUpdateResult {
  /**
   * the calendar's (or list's) id
   */
  id: string;
  /**
   * its title
   */
  name: string;
  /**
   * its colour as #RRGGBB, null when it has none
   */
  color: string | null;
  /**
   * its kind
   */
  type: 'local' | 'caldav' | 'exchange' | 'subscription' | 'birthday' | 'unknown';
  /**
   * items can be added and changed
   */
  writable: boolean;
  /**
   * where new items go
   */
  is_default: boolean;
  /**
   * the calendar itself cannot be changed or deleted
   */
  immutable: boolean;
  /**
   * a subscribed calendar
   */
  subscribed: boolean;
  source?: SourceBrief;
}
/**
 * The params of calendar.calendars.delete.
 */
export interface CalendarCalendarsDeleteParams {
  /**
   * the calendar's id
   */
  calendar_id: string;
  /**
   * true repeats a request that answered needs_confirmation, once the person agreed
   */
  confirmed?: boolean;
}
/**
 * The result of calendar.calendars.delete.
 */
export interface CalendarCalendarsDeleteResult {
  /**
   * the calendar is gone
   */
  deleted: true;
  container: Container;
}
/**
 * The confirmation of calendar.calendars.delete.
 */
export interface CalendarCalendarsDeleteConfirmation {
  container: Container;
}
/**
 * The params of calendar.events.list.
 */
export interface CalendarEventsListParams {
  /**
   * the window's start (default: end less 14 days, else the start of today)
   */
  start?: string;
  /**
   * the window's end (a bare date: through that day; default: start plus 14 days); at most about 10 years after start
   */
  end?: string;
  /**
   * one calendar, by id or title
   */
  calendar?: string;
  /**
   * calendars by id (one string counts as a list of one); default: every calendar
   */
  calendar_ids?: string[] | string;
  /**
   * only events whose title, location or notes hold this text
   */
  query?: string;
  /**
   * keep events the person declined
   */
  include_declined?: boolean;
  /**
   * index of the first row of the page (pass next_cursor of the previous page as a number); absent or negative: 0
   */
  offset?: number;
  /**
   * rows per page: absent 50, clamped to 1 … 500
   */
  limit?: number;
}
/**
 * The result of calendar.events.list.
 */
export interface CalendarEventsListResult {
  /**
   * how many items matched, before paging
   */
  total: number;
  /**
   * more pages follow
   */
  has_more: boolean;
  /**
   * only when has_more: the offset of the next page, as decimal text
   */
  next_cursor?: string;
  /**
   * the page's events
   */
  events: EventSummary[];
  /**
   * the window read
   */
  range: {
    /**
     * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
     */
    start: string;
    /**
     * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
     */
    end: string;
  };
}
/**
 * The params of calendar.events.get.
 */
export interface CalendarEventsGetParams {
  /**
   * the event's id, as listings give it
   */
  event_id: string;
}
/**
 * The result of calendar.events.get.
 */
export interface CalendarEventsGetResult {
  /**
   * the event's id; an occurrence of a series is the series id, "@" and its start
   */
  event_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * the start: a day for all-day events, else an instant; null when none
   */
  start: string | null;
  /**
   * the end, likewise
   */
  end: string | null;
  /**
   * an all-day event
   */
  all_day: boolean;
  /**
   * its calendar's title
   */
  calendar: string;
  /**
   * its calendar's id
   */
  calendar_id: string;
  /**
   * part of a repeating series (or a changed occurrence of one)
   */
  recurring: boolean;
  /**
   * where; only when set
   */
  location?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * only when not busy
   */
  availability?: 'free' | 'tentative' | 'unavailable';
  /**
   * only when cancelled
   */
  status?: 'canceled';
  /**
   * the organiser's name or address
   */
  organizer?: string;
  /**
   * how many attendees
   */
  attendee_count?: number;
  /**
   * the person's own answer, when invited
   */
  my_status?: 'pending' | 'accepted' | 'declined' | 'tentative' | 'delegated' | 'completed' | 'in_process' | 'unknown';
  /**
   * the first 20 attendees
   */
  attendees?: {
    /**
     * name or address
     */
    name: string;
    /**
     * an attendee's answer
     */
    status: 'pending' | 'accepted' | 'declined' | 'tentative' | 'delegated' | 'completed' | 'in_process' | 'unknown';
    /**
     * address, when known
     */
    email?: string;
    /**
     * the person
     */
    is_me?: true;
  }[];
  /**
   * the repetition rule as RRULE text (FREQ=WEEKLY;BYDAY=MO)
   */
  recurrence?: string;
  /**
   * an occurrence changed on its own
   */
  detached?: true;
  /**
   * the alarms
   */
  alarms?: (
    | {
        /**
         * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
         */
        at: string;
      }
    | {
        /**
         * minutes before the start
         */
        minutes_before: number;
      }
  )[];
  /**
   * the zone its times are kept in
   */
  time_zone?: string;
  /**
   * the id other programs know it by (its UID)
   */
  external_id?: string;
  /**
   * when it last changed
   */
  modified?: string;
}
/**
 * The params of calendar.events.create.
 */
export interface CalendarEventsCreateParams {
  /**
   * the title
   */
  title: string;
  /**
   * the start
   */
  start: string;
  /**
   * the end (default: an hour after the start, or the start day for all-day events)
   */
  end?: string;
  /**
   * an all-day event (start and end are then days)
   */
  all_day?: boolean;
  /**
   * the calendar, by id or title (it must be writable)
   */
  calendar?: string;
  /**
   * where; null or "" clears it
   */
  location?: string | null;
  /**
   * notes, kept as sent; null or "" clears them
   */
  notes?: string | null;
  /**
   * an absolute URL; null or "" clears it
   */
  url?: string | null;
  /**
   * replaces every alarm: minutes before the start (at most 10; [] removes them)
   *
   * @maxItems 10
   */
  alarms_minutes_before?:
    | []
    | [number]
    | [number, number]
    | [number, number, number]
    | [number, number, number, number]
    | [number, number, number, number, number]
    | [number, number, number, number, number, number]
    | [number, number, number, number, number, number, number]
    | [number, number, number, number, number, number, number, number]
    | [number, number, number, number, number, number, number, number, number]
    | [number, number, number, number, number, number, number, number, number, number];
  recurrence?: Recurrence;
}
/**
 * The result of calendar.events.create.
 */
export interface CalendarEventsCreateResult {
  /**
   * the event's id; an occurrence of a series is the series id, "@" and its start
   */
  event_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * the start: a day for all-day events, else an instant; null when none
   */
  start: string | null;
  /**
   * the end, likewise
   */
  end: string | null;
  /**
   * an all-day event
   */
  all_day: boolean;
  /**
   * its calendar's title
   */
  calendar: string;
  /**
   * its calendar's id
   */
  calendar_id: string;
  /**
   * part of a repeating series (or a changed occurrence of one)
   */
  recurring: boolean;
  /**
   * where; only when set
   */
  location?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * only when not busy
   */
  availability?: 'free' | 'tentative' | 'unavailable';
  /**
   * only when cancelled
   */
  status?: 'canceled';
  /**
   * the organiser's name or address
   */
  organizer?: string;
  /**
   * how many attendees
   */
  attendee_count?: number;
  /**
   * the person's own answer, when invited
   */
  my_status?: 'pending' | 'accepted' | 'declined' | 'tentative' | 'delegated' | 'completed' | 'in_process' | 'unknown';
  /**
   * the first 20 attendees
   */
  attendees?: {
    /**
     * name or address
     */
    name: string;
    /**
     * an attendee's answer
     */
    status: 'pending' | 'accepted' | 'declined' | 'tentative' | 'delegated' | 'completed' | 'in_process' | 'unknown';
    /**
     * address, when known
     */
    email?: string;
    /**
     * the person
     */
    is_me?: true;
  }[];
  /**
   * the repetition rule as RRULE text (FREQ=WEEKLY;BYDAY=MO)
   */
  recurrence?: string;
  /**
   * an occurrence changed on its own
   */
  detached?: true;
  /**
   * the alarms
   */
  alarms?: (
    | {
        /**
         * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
         */
        at: string;
      }
    | {
        /**
         * minutes before the start
         */
        minutes_before: number;
      }
  )[];
  /**
   * the zone its times are kept in
   */
  time_zone?: string;
  /**
   * the id other programs know it by (its UID)
   */
  external_id?: string;
  /**
   * when it last changed
   */
  modified?: string;
}
/**
 * The params of calendar.events.update.
 */
export interface CalendarEventsUpdateParams {
  /**
   * the event's id
   */
  event_id: string;
  /**
   * for a repeating event: this occurrence, or this and all later ones
   */
  span?: 'this' | 'future';
  /**
   * the title
   */
  title?: string;
  /**
   * the start
   */
  start?: string;
  /**
   * the end (default: an hour after the start, or the start day for all-day events)
   */
  end?: string;
  /**
   * an all-day event (start and end are then days)
   */
  all_day?: boolean;
  /**
   * the calendar, by id or title (it must be writable)
   */
  calendar?: string;
  /**
   * where; null or "" clears it
   */
  location?: string | null;
  /**
   * notes, kept as sent; null or "" clears them
   */
  notes?: string | null;
  /**
   * an absolute URL; null or "" clears it
   */
  url?: string | null;
  /**
   * replaces every alarm: minutes before the start (at most 10; [] removes them)
   *
   * @maxItems 10
   */
  alarms_minutes_before?:
    | []
    | [number]
    | [number, number]
    | [number, number, number]
    | [number, number, number, number]
    | [number, number, number, number, number]
    | [number, number, number, number, number, number]
    | [number, number, number, number, number, number, number]
    | [number, number, number, number, number, number, number, number]
    | [number, number, number, number, number, number, number, number, number]
    | [number, number, number, number, number, number, number, number, number, number];
  recurrence?: Recurrence;
}
/**
 * The result of calendar.events.update.
 */
export interface CalendarEventsUpdateResult {
  /**
   * the event's id; an occurrence of a series is the series id, "@" and its start
   */
  event_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * the start: a day for all-day events, else an instant; null when none
   */
  start: string | null;
  /**
   * the end, likewise
   */
  end: string | null;
  /**
   * an all-day event
   */
  all_day: boolean;
  /**
   * its calendar's title
   */
  calendar: string;
  /**
   * its calendar's id
   */
  calendar_id: string;
  /**
   * part of a repeating series (or a changed occurrence of one)
   */
  recurring: boolean;
  /**
   * where; only when set
   */
  location?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * only when not busy
   */
  availability?: 'free' | 'tentative' | 'unavailable';
  /**
   * only when cancelled
   */
  status?: 'canceled';
  /**
   * the organiser's name or address
   */
  organizer?: string;
  /**
   * how many attendees
   */
  attendee_count?: number;
  /**
   * the person's own answer, when invited
   */
  my_status?: 'pending' | 'accepted' | 'declined' | 'tentative' | 'delegated' | 'completed' | 'in_process' | 'unknown';
  /**
   * the first 20 attendees
   */
  attendees?: {
    /**
     * name or address
     */
    name: string;
    /**
     * an attendee's answer
     */
    status: 'pending' | 'accepted' | 'declined' | 'tentative' | 'delegated' | 'completed' | 'in_process' | 'unknown';
    /**
     * address, when known
     */
    email?: string;
    /**
     * the person
     */
    is_me?: true;
  }[];
  /**
   * the repetition rule as RRULE text (FREQ=WEEKLY;BYDAY=MO)
   */
  recurrence?: string;
  /**
   * an occurrence changed on its own
   */
  detached?: true;
  /**
   * the alarms
   */
  alarms?: (
    | {
        /**
         * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
         */
        at: string;
      }
    | {
        /**
         * minutes before the start
         */
        minutes_before: number;
      }
  )[];
  /**
   * the zone its times are kept in
   */
  time_zone?: string;
  /**
   * the id other programs know it by (its UID)
   */
  external_id?: string;
  /**
   * when it last changed
   */
  modified?: string;
  /**
   * the fields that changed
   */
  changed: string[];
}
/**
 * The params of calendar.events.delete.
 */
export interface CalendarEventsDeleteParams {
  /**
   * the event's id
   */
  event_id: string;
  /**
   * for a repeating event: this occurrence, or this and all later ones
   */
  span?: 'this' | 'future';
  /**
   * true repeats a request that answered needs_confirmation, once the person agreed
   */
  confirmed?: boolean;
}
/**
 * The result of calendar.events.delete.
 */
export interface CalendarEventsDeleteResult {
  /**
   * it is gone
   */
  deleted: true;
  /**
   * what went
   */
  span: 'this' | 'future';
  event: EventSummary;
}
/**
 * The event that would be deleted.
 */
export interface CalendarEventsDeleteConfirmation {
  event: EventSummary;
}
/**
 * The params of calendar.events.export.
 */
export interface CalendarEventsExportParams {
  /**
   * export this event (the window is then not read)
   */
  event_id?: string;
  /**
   * write a repeating event occurrence by occurrence, not as its series
   */
  occurrence_only?: boolean;
  /**
   * the window's start (default: end less 14 days, else the start of today)
   */
  start?: string;
  /**
   * the window's end (a bare date: through that day; default: start plus 14 days); at most about 10 years after start
   */
  end?: string;
  /**
   * one calendar, by id or title
   */
  calendar?: string;
  /**
   * calendars by id (one string counts as a list of one); default: every calendar
   */
  calendar_ids?: string[] | string;
  /**
   * only events whose title, location or notes hold this text
   */
  query?: string;
}
/**
 * The result of calendar.events.export.
 */
export interface CalendarEventsExportResult {
  /**
   * the iCalendar text
   */
  ics: string;
  /**
   * how many VEVENTs it holds
   */
  count: number;
  /**
   * events were left out to keep it small
   */
  truncated: boolean;
  /**
   * at most 20 remarks on what was left out
   */
  notes?: string[];
}
/**
 * The params of reminders.status.
 */
export interface RemindersStatusParams {}
/**
 * The result of reminders.status.
 */
export interface RemindersStatusResult {
  /**
   * an authorisation state
   */
  authorization: 'not_determined' | 'restricted' | 'denied' | 'granted' | 'write_only' | 'unknown';
  /**
   * authorization is granted
   */
  full_access: boolean;
  /**
   * the computer's zone, e.g. Europe/Berlin
   */
  timezone: string;
  /**
   * the system version, then the kernel's name and release
   */
  os_version: string;
  /**
   * how many calendars (or lists) there are; only when granted
   */
  containers?: number;
  /**
   * where new items go; only when granted and there is one
   */
  default?: {
    /**
     * its id
     */
    id: string;
    /**
     * its title
     */
    name: string;
  };
  /**
   * what to do to get access; only when not granted
   */
  hint?: string;
}
/**
 * The params of reminders.sources.
 */
export interface RemindersSourcesParams {}
/**
 * The result of reminders.sources.
 */
export interface RemindersSourcesResult {
  /**
   * the accounts
   */
  sources: Source[];
}
/**
 * The params of reminders.lists.list.
 */
export interface RemindersListsListParams {
  /**
   * only those items can be added to
   */
  writable_only?: boolean;
  /**
   * only those of this account
   */
  source_id?: string;
}
/**
 * The result of reminders.lists.list.
 */
export interface RemindersListsListResult {
  /**
   * the reminder lists
   */
  lists: Container[];
}
/**
 * The params of reminders.lists.get.
 */
export interface RemindersListsGetParams {
  /**
   * the list's id
   */
  list_id: string;
  /**
   * also count its reminders
   */
  count?: boolean;
}
/**
 * The result of reminders.lists.get.
 */
export interface RemindersListsGetResult {
  /**
   * the calendar's (or list's) id
   */
  id: string;
  /**
   * its title
   */
  name: string;
  /**
   * its colour as #RRGGBB, null when it has none
   */
  color: string | null;
  /**
   * its kind
   */
  type: 'local' | 'caldav' | 'exchange' | 'subscription' | 'birthday' | 'unknown';
  /**
   * items can be added and changed
   */
  writable: boolean;
  /**
   * where new items go
   */
  is_default: boolean;
  /**
   * the calendar itself cannot be changed or deleted
   */
  immutable: boolean;
  /**
   * a subscribed calendar
   */
  subscribed: boolean;
  source?: SourceBrief;
  /**
   * how many reminders
   */
  reminder_count?: number;
  /**
   * how many are not done
   */
  incomplete_count?: number;
}
/**
 * The params of reminders.lists.create.
 */
export interface RemindersListsCreateParams {
  /**
   * its title (one line)
   */
  name: string;
  /**
   * its colour
   */
  color?: string;
  /**
   * the account (default: where the default one is)
   */
  source_id?: string;
}
/**
 * The result of reminders.lists.create.
 */
export interface RemindersListsCreateResult {
  /**
   * the calendar's (or list's) id
   */
  id: string;
  /**
   * its title
   */
  name: string;
  /**
   * its colour as #RRGGBB, null when it has none
   */
  color: string | null;
  /**
   * its kind
   */
  type: 'local' | 'caldav' | 'exchange' | 'subscription' | 'birthday' | 'unknown';
  /**
   * items can be added and changed
   */
  writable: boolean;
  /**
   * where new items go
   */
  is_default: boolean;
  /**
   * the calendar itself cannot be changed or deleted
   */
  immutable: boolean;
  /**
   * a subscribed calendar
   */
  subscribed: boolean;
  source?: SourceBrief;
}
/**
 * The params of reminders.lists.update.
 */
export interface RemindersListsUpdateParams {
  /**
   * the reminder list's id
   */
  list_id: string;
  /**
   * the new title (one line)
   */
  name?: string;
  /**
   * the new colour
   */
  color?: string;
}
/**
 * The result of reminders.lists.update.
 */
export interface RemindersListsUpdateResult {
  /**
   * the calendar's (or list's) id
   */
  id: string;
  /**
   * its title
   */
  name: string;
  /**
   * its colour as #RRGGBB, null when it has none
   */
  color: string | null;
  /**
   * its kind
   */
  type: 'local' | 'caldav' | 'exchange' | 'subscription' | 'birthday' | 'unknown';
  /**
   * items can be added and changed
   */
  writable: boolean;
  /**
   * where new items go
   */
  is_default: boolean;
  /**
   * the calendar itself cannot be changed or deleted
   */
  immutable: boolean;
  /**
   * a subscribed calendar
   */
  subscribed: boolean;
  source?: SourceBrief;
}
/**
 * The params of reminders.lists.delete.
 */
export interface RemindersListsDeleteParams {
  /**
   * the reminder list's id
   */
  list_id: string;
  /**
   * true repeats a request that answered needs_confirmation, once the person agreed
   */
  confirmed?: boolean;
}
/**
 * The result of reminders.lists.delete.
 */
export interface RemindersListsDeleteResult {
  /**
   * the calendar is gone
   */
  deleted: true;
  container: Container;
}
/**
 * The confirmation of reminders.lists.delete.
 */
export interface RemindersListsDeleteConfirmation {
  container: Container;
}
/**
 * The params of reminders.items.list.
 */
export interface RemindersItemsListParams {
  /**
   * one list, by id or title
   */
  list?: string;
  /**
   * lists by id (one string counts as a list of one)
   */
  list_ids?: string[] | string;
  /**
   * also the default list
   */
  default_list?: boolean;
  /**
   * which reminders
   */
  status?: 'incomplete' | 'completed' | 'all';
  /**
   * only those due at or after this
   */
  due_after?: string;
  /**
   * only those due before this (a bare day: through that day)
   */
  due_before?: string;
  /**
   * only those whose title or notes hold this text
   */
  query?: string;
  /**
   * index of the first row of the page (pass next_cursor of the previous page as a number); absent or negative: 0
   */
  offset?: number;
  /**
   * rows per page: absent 50, clamped to 1 … 500
   */
  limit?: number;
}
/**
 * The result of reminders.items.list.
 */
export interface RemindersItemsListResult {
  /**
   * how many items matched, before paging
   */
  total: number;
  /**
   * more pages follow
   */
  has_more: boolean;
  /**
   * only when has_more: the offset of the next page, as decimal text
   */
  next_cursor?: string;
  /**
   * the page's reminders
   */
  reminders: ReminderSummary[];
}
/**
 * The params of reminders.items.get.
 */
export interface RemindersItemsGetParams {
  /**
   * the reminder's id
   */
  reminder_id: string;
}
/**
 * The result of reminders.items.get.
 */
export interface RemindersItemsGetResult {
  /**
   * the reminder's id
   */
  reminder_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * done
   */
  completed: boolean;
  /**
   * its list's title
   */
  list: string;
  /**
   * its list's id
   */
  list_id: string;
  /**
   * when it is due: a day, or an instant; only when set
   */
  due?: string;
  /**
   * due on a day, without a time
   */
  due_all_day?: true;
  /**
   * only when set
   */
  priority?: 'high' | 'medium' | 'low';
  /**
   * when it was done
   */
  completed_at?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * it repeats
   */
  recurring?: true;
  /**
   * the repetition rule as RRULE text
   */
  recurrence?: string;
  /**
   * the alarms
   */
  alarms?: (
    | {
        /**
         * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
         */
        at: string;
      }
    | {
        /**
         * minutes before the due time
         */
        minutes_before: number;
      }
    | {
        /**
         * the place's title
         */
        location: string;
      }
  )[];
  /**
   * when it starts, when set
   */
  start?: string;
  /**
   * when it was made
   */
  created?: string;
  /**
   * when it last changed
   */
  modified?: string;
}
/**
 * The params of reminders.items.create.
 */
export interface RemindersItemsCreateParams {
  /**
   * the title
   */
  title: string;
  /**
   * the list, by id or title (it must be writable)
   */
  list?: string;
  /**
   * notes, kept as sent; null or "" clears them
   */
  notes?: string | null;
  /**
   * an absolute URL; null or "" clears it
   */
  url?: string | null;
  /**
   * the priority
   */
  priority?: 'high' | 'medium' | 'low' | 'none';
  /**
   * when it is due: a bare day (no time, no alarm) or a date-time (with an alarm then); null or "" clears it
   */
  due?: string | null | '';
  /**
   * false removes the alarm at the due time (read only without due)
   */
  alarm?: boolean;
  recurrence?: Recurrence;
}
/**
 * The result of reminders.items.create.
 */
export interface RemindersItemsCreateResult {
  /**
   * the reminder's id
   */
  reminder_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * done
   */
  completed: boolean;
  /**
   * its list's title
   */
  list: string;
  /**
   * its list's id
   */
  list_id: string;
  /**
   * when it is due: a day, or an instant; only when set
   */
  due?: string;
  /**
   * due on a day, without a time
   */
  due_all_day?: true;
  /**
   * only when set
   */
  priority?: 'high' | 'medium' | 'low';
  /**
   * when it was done
   */
  completed_at?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * it repeats
   */
  recurring?: true;
  /**
   * the repetition rule as RRULE text
   */
  recurrence?: string;
  /**
   * the alarms
   */
  alarms?: (
    | {
        /**
         * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
         */
        at: string;
      }
    | {
        /**
         * minutes before the due time
         */
        minutes_before: number;
      }
    | {
        /**
         * the place's title
         */
        location: string;
      }
  )[];
  /**
   * when it starts, when set
   */
  start?: string;
  /**
   * when it was made
   */
  created?: string;
  /**
   * when it last changed
   */
  modified?: string;
}
/**
 * The params of reminders.items.update.
 */
export interface RemindersItemsUpdateParams {
  /**
   * the reminder's id
   */
  reminder_id: string;
  /**
   * the title
   */
  title?: string;
  /**
   * the list, by id or title (it must be writable)
   */
  list?: string;
  /**
   * notes, kept as sent; null or "" clears them
   */
  notes?: string | null;
  /**
   * an absolute URL; null or "" clears it
   */
  url?: string | null;
  /**
   * the priority
   */
  priority?: 'high' | 'medium' | 'low' | 'none';
  /**
   * when it is due: a bare day (no time, no alarm) or a date-time (with an alarm then); null or "" clears it
   */
  due?: string | null | '';
  /**
   * false removes the alarm at the due time (read only without due)
   */
  alarm?: boolean;
  recurrence?: Recurrence;
}
/**
 * The result of reminders.items.update.
 */
export interface RemindersItemsUpdateResult {
  /**
   * the reminder's id
   */
  reminder_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * done
   */
  completed: boolean;
  /**
   * its list's title
   */
  list: string;
  /**
   * its list's id
   */
  list_id: string;
  /**
   * when it is due: a day, or an instant; only when set
   */
  due?: string;
  /**
   * due on a day, without a time
   */
  due_all_day?: true;
  /**
   * only when set
   */
  priority?: 'high' | 'medium' | 'low';
  /**
   * when it was done
   */
  completed_at?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * it repeats
   */
  recurring?: true;
  /**
   * the repetition rule as RRULE text
   */
  recurrence?: string;
  /**
   * the alarms
   */
  alarms?: (
    | {
        /**
         * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
         */
        at: string;
      }
    | {
        /**
         * minutes before the due time
         */
        minutes_before: number;
      }
    | {
        /**
         * the place's title
         */
        location: string;
      }
  )[];
  /**
   * when it starts, when set
   */
  start?: string;
  /**
   * when it was made
   */
  created?: string;
  /**
   * when it last changed
   */
  modified?: string;
  /**
   * the fields that changed
   */
  changed: string[];
}
/**
 * The params of reminders.items.complete.
 */
export interface RemindersItemsCompleteParams {
  /**
   * the reminder's id
   */
  reminder_id: string;
  /**
   * false reopens it
   */
  completed?: boolean;
  /**
   * when it was done (default: now)
   */
  completion_date?: string;
}
/**
 * The result of reminders.items.complete.
 */
export interface RemindersItemsCompleteResult {
  /**
   * the reminder's id
   */
  reminder_id: string;
  /**
   * the title, "" when none
   */
  title: string;
  /**
   * done
   */
  completed: boolean;
  /**
   * its list's title
   */
  list: string;
  /**
   * its list's id
   */
  list_id: string;
  /**
   * when it is due: a day, or an instant; only when set
   */
  due?: string;
  /**
   * due on a day, without a time
   */
  due_all_day?: true;
  /**
   * only when set
   */
  priority?: 'high' | 'medium' | 'low';
  /**
   * when it was done
   */
  completed_at?: string;
  /**
   * the notes, cut to 300 characters in listings and 2000 in detail; only when set
   */
  notes?: string;
  /**
   * the notes were cut
   */
  notes_truncated?: true;
  /**
   * its link; only when set
   */
  url?: string;
  /**
   * it repeats
   */
  recurring?: true;
}
/**
 * The params of reminders.items.delete.
 */
export interface RemindersItemsDeleteParams {
  /**
   * the reminder's id
   */
  reminder_id: string;
  /**
   * true repeats a request that answered needs_confirmation, once the person agreed
   */
  confirmed?: boolean;
}
/**
 * The result of reminders.items.delete.
 */
export interface RemindersItemsDeleteResult {
  /**
   * it is gone
   */
  deleted: true;
  reminder: ReminderSummary;
}
/**
 * The reminder that would be deleted.
 */
export interface RemindersItemsDeleteConfirmation {
  reminder: ReminderSummary;
}
/**
 * The params of contacts.list.
 */
export interface ContactsListParams {
  /**
   * text to look for
   */
  search?: string;
  /**
   * only the members of this group, by name
   */
  group?: string;
  /**
   * rows at most: absent 50, clamped to 1 … 500
   */
  limit?: number;
}
/**
 * The result of contacts.list.
 */
export interface ContactsListResult {
  /**
   * how many matched
   */
  total: number;
  /**
   * how many rows follow
   */
  returned: number;
  /**
   * returned < total
   */
  truncated: boolean;
  /**
   * the rows
   */
  contacts: ContactSummary[];
  /**
   * the group's name, when one was given
   */
  group?: string;
}
/**
 * The params of contacts.get.
 */
export interface ContactsGetParams {
  /**
   * the contact's id
   */
  id?: string;
  /**
   * the contact's name
   */
  name?: string;
}
/**
 * The params of contacts.me.
 */
export interface ContactsMeParams {}
/**
 * The result of contacts.me.
 */
export interface ContactsMeResult {
  /**
   * the contact's id
   */
  id: string;
  /**
   * the name as shown
   */
  name: string;
  /**
   * the company
   */
  organization?: string;
  /**
   * the job title
   */
  job_title?: string;
  /**
   * a company rather than a person
   */
  company?: true;
  /**
   * email addresses
   */
  emails: Labeled[];
  /**
   * phone numbers
   */
  phones: Labeled[];
  /**
   * the birthday: YYYY-MM-DD, or --MM-DD without a year
   */
  birthday?: string;
  /**
   * given name
   */
  first_name?: string;
  /**
   * family name
   */
  last_name?: string;
  /**
   * middle name
   */
  middle_name?: string;
  /**
   * nickname
   */
  nickname?: string;
  /**
   * prefix
   */
  name_prefix?: string;
  /**
   * suffix
   */
  name_suffix?: string;
  /**
   * previous family name
   */
  maiden_name?: string;
  /**
   * phonetic given name
   */
  phonetic_first_name?: string;
  /**
   * phonetic middle name
   */
  phonetic_middle_name?: string;
  /**
   * phonetic family name
   */
  phonetic_last_name?: string;
  /**
   * department
   */
  department?: string;
  /**
   * the note, cut to 4000 characters
   */
  note?: string;
  /**
   * the note was cut
   */
  note_truncated?: true;
  /**
   * the system keeps the note from this program
   */
  note_unavailable?: true;
  /**
   * postal addresses
   */
  addresses: {
    /**
     * home, work, …
     */
    label?: string;
    /**
     * street
     */
    street?: string;
    /**
     * city
     */
    city?: string;
    /**
     * state
     */
    state?: string;
    /**
     * postal code
     */
    zip?: string;
    /**
     * country
     */
    country?: string;
    /**
     * ISO country code
     */
    country_code?: string;
    /**
     * the address on one line
     */
    formatted?: string;
  }[];
  /**
   * web addresses
   */
  urls?: Labeled[];
  /**
   * social profiles
   */
  social_profiles?: {
    /**
     * the service
     */
    service?: string;
    /**
     * the user name
     */
    username?: string;
    /**
     * the profile's link
     */
    url?: string;
  }[];
  /**
   * messaging addresses
   */
  instant_messages?: {
    /**
     * the service
     */
    service: string;
    /**
     * the user name
     */
    username: string;
  }[];
  /**
   * related people
   */
  related_names?: Labeled[];
  /**
   * other dates (anniversaries)
   */
  dates?: Labeled[];
}
/**
 * The params of contacts.create.
 */
export interface ContactsCreateParams {
  /**
   * given name; "" clears it
   */
  firstName?: string;
  /**
   * family name; "" clears it
   */
  lastName?: string;
  /**
   * middle name; "" clears it
   */
  middleName?: string;
  /**
   * nickname; "" clears it
   */
  nickname?: string;
  /**
   * company; "" clears it
   */
  organization?: string;
  /**
   * job title; "" clears it
   */
  jobTitle?: string;
  /**
   * department; "" clears it
   */
  department?: string;
  /**
   * note; "" clears it
   */
  note?: string;
  /**
   * replaces every email address (at most 50)
   *
   * @maxItems 50
   */
  emails?: {
    /**
     * the address
     */
    value: string;
    /**
     * home, work, … or a label of one's own
     */
    label?: string;
  }[];
  /**
   * replaces every phone number (at most 50)
   *
   * @maxItems 50
   */
  phones?: {
    /**
     * the number
     */
    value: string;
    /**
     * mobile, home, work, … or a label of one's own
     */
    label?: string;
  }[];
  /**
   * replaces every postal address (at most 50)
   *
   * @maxItems 50
   */
  addresses?: {
    /**
     * home, work, …
     */
    label?: string;
    /**
     * street
     */
    street?: string;
    /**
     * city
     */
    city?: string;
    /**
     * state
     */
    state?: string;
    /**
     * postal code
     */
    zip?: string;
    /**
     * country
     */
    country?: string;
    /**
     * ISO country code
     */
    countryCode?: string;
  }[];
  /**
   * replaces every web address (at most 50)
   *
   * @maxItems 50
   */
  urls?: {
    /**
     * the address
     */
    value: string;
    /**
     * homepage, work, … or a label of one's own
     */
    label?: string;
  }[];
  /**
   * sets the home page ("" removes it)
   */
  homePage?: string;
  /**
   * YYYY-MM-DD, or --MM-DD without a year; "" removes it
   */
  birthday?: string;
  /**
   * a company rather than a person
   */
  company?: boolean;
  /**
   * true repeats a request that answered needs_confirmation, once the person agreed
   */
  confirmed?: boolean;
}
/**
 * The result of contacts.create.
 */
export interface ContactsCreateResult {
  /**
   * the contact's id
   */
  id: string;
  /**
   * the name as shown
   */
  name: string;
  /**
   * the company
   */
  organization?: string;
  /**
   * the job title
   */
  job_title?: string;
  /**
   * a company rather than a person
   */
  company?: true;
  /**
   * email addresses
   */
  emails: Labeled[];
  /**
   * phone numbers
   */
  phones: Labeled[];
  /**
   * the birthday: YYYY-MM-DD, or --MM-DD without a year
   */
  birthday?: string;
  /**
   * given name
   */
  first_name?: string;
  /**
   * family name
   */
  last_name?: string;
  /**
   * middle name
   */
  middle_name?: string;
  /**
   * nickname
   */
  nickname?: string;
  /**
   * prefix
   */
  name_prefix?: string;
  /**
   * suffix
   */
  name_suffix?: string;
  /**
   * previous family name
   */
  maiden_name?: string;
  /**
   * phonetic given name
   */
  phonetic_first_name?: string;
  /**
   * phonetic middle name
   */
  phonetic_middle_name?: string;
  /**
   * phonetic family name
   */
  phonetic_last_name?: string;
  /**
   * department
   */
  department?: string;
  /**
   * the note, cut to 4000 characters
   */
  note?: string;
  /**
   * the note was cut
   */
  note_truncated?: true;
  /**
   * the system keeps the note from this program
   */
  note_unavailable?: true;
  /**
   * postal addresses
   */
  addresses: {
    /**
     * home, work, …
     */
    label?: string;
    /**
     * street
     */
    street?: string;
    /**
     * city
     */
    city?: string;
    /**
     * state
     */
    state?: string;
    /**
     * postal code
     */
    zip?: string;
    /**
     * country
     */
    country?: string;
    /**
     * ISO country code
     */
    country_code?: string;
    /**
     * the address on one line
     */
    formatted?: string;
  }[];
  /**
   * web addresses
   */
  urls?: Labeled[];
  /**
   * social profiles
   */
  social_profiles?: {
    /**
     * the service
     */
    service?: string;
    /**
     * the user name
     */
    username?: string;
    /**
     * the profile's link
     */
    url?: string;
  }[];
  /**
   * messaging addresses
   */
  instant_messages?: {
    /**
     * the service
     */
    service: string;
    /**
     * the user name
     */
    username: string;
  }[];
  /**
   * related people
   */
  related_names?: Labeled[];
  /**
   * other dates (anniversaries)
   */
  dates?: Labeled[];
}
/**
 * Contacts of the same name.
 */
export interface ContactsCreateConfirmation {
  /**
   * contacts of that name
   */
  existing: ContactSummary[];
  /**
   * what to do next
   */
  hint: string;
}
/**
 * The params of contacts.update.
 */
export interface ContactsUpdateParams {
  /**
   * the contact's id
   */
  id: string;
  /**
   * given name; "" clears it
   */
  firstName?: string;
  /**
   * family name; "" clears it
   */
  lastName?: string;
  /**
   * middle name; "" clears it
   */
  middleName?: string;
  /**
   * nickname; "" clears it
   */
  nickname?: string;
  /**
   * company; "" clears it
   */
  organization?: string;
  /**
   * job title; "" clears it
   */
  jobTitle?: string;
  /**
   * department; "" clears it
   */
  department?: string;
  /**
   * note; "" clears it
   */
  note?: string;
  /**
   * replaces every email address (at most 50)
   *
   * @maxItems 50
   */
  emails?: {
    /**
     * the address
     */
    value: string;
    /**
     * home, work, … or a label of one's own
     */
    label?: string;
  }[];
  /**
   * replaces every phone number (at most 50)
   *
   * @maxItems 50
   */
  phones?: {
    /**
     * the number
     */
    value: string;
    /**
     * mobile, home, work, … or a label of one's own
     */
    label?: string;
  }[];
  /**
   * replaces every postal address (at most 50)
   *
   * @maxItems 50
   */
  addresses?: {
    /**
     * home, work, …
     */
    label?: string;
    /**
     * street
     */
    street?: string;
    /**
     * city
     */
    city?: string;
    /**
     * state
     */
    state?: string;
    /**
     * postal code
     */
    zip?: string;
    /**
     * country
     */
    country?: string;
    /**
     * ISO country code
     */
    countryCode?: string;
  }[];
  /**
   * replaces every web address (at most 50)
   *
   * @maxItems 50
   */
  urls?: {
    /**
     * the address
     */
    value: string;
    /**
     * homepage, work, … or a label of one's own
     */
    label?: string;
  }[];
  /**
   * sets the home page ("" removes it)
   */
  homePage?: string;
  /**
   * YYYY-MM-DD, or --MM-DD without a year; "" removes it
   */
  birthday?: string;
  /**
   * true repeats a request that answered needs_confirmation, once the person agreed
   */
  confirmed?: boolean;
}
/**
 * The result of contacts.update.
 */
export interface ContactsUpdateResult {
  /**
   * the contact's id
   */
  id: string;
  /**
   * the name as shown
   */
  name: string;
  /**
   * the company
   */
  organization?: string;
  /**
   * the job title
   */
  job_title?: string;
  /**
   * a company rather than a person
   */
  company?: true;
  /**
   * email addresses
   */
  emails: Labeled[];
  /**
   * phone numbers
   */
  phones: Labeled[];
  /**
   * the birthday: YYYY-MM-DD, or --MM-DD without a year
   */
  birthday?: string;
  /**
   * given name
   */
  first_name?: string;
  /**
   * family name
   */
  last_name?: string;
  /**
   * middle name
   */
  middle_name?: string;
  /**
   * nickname
   */
  nickname?: string;
  /**
   * prefix
   */
  name_prefix?: string;
  /**
   * suffix
   */
  name_suffix?: string;
  /**
   * previous family name
   */
  maiden_name?: string;
  /**
   * phonetic given name
   */
  phonetic_first_name?: string;
  /**
   * phonetic middle name
   */
  phonetic_middle_name?: string;
  /**
   * phonetic family name
   */
  phonetic_last_name?: string;
  /**
   * department
   */
  department?: string;
  /**
   * the note, cut to 4000 characters
   */
  note?: string;
  /**
   * the note was cut
   */
  note_truncated?: true;
  /**
   * the system keeps the note from this program
   */
  note_unavailable?: true;
  /**
   * postal addresses
   */
  addresses: {
    /**
     * home, work, …
     */
    label?: string;
    /**
     * street
     */
    street?: string;
    /**
     * city
     */
    city?: string;
    /**
     * state
     */
    state?: string;
    /**
     * postal code
     */
    zip?: string;
    /**
     * country
     */
    country?: string;
    /**
     * ISO country code
     */
    country_code?: string;
    /**
     * the address on one line
     */
    formatted?: string;
  }[];
  /**
   * web addresses
   */
  urls?: Labeled[];
  /**
   * social profiles
   */
  social_profiles?: {
    /**
     * the service
     */
    service?: string;
    /**
     * the user name
     */
    username?: string;
    /**
     * the profile's link
     */
    url?: string;
  }[];
  /**
   * messaging addresses
   */
  instant_messages?: {
    /**
     * the service
     */
    service: string;
    /**
     * the user name
     */
    username: string;
  }[];
  /**
   * related people
   */
  related_names?: Labeled[];
  /**
   * other dates (anniversaries)
   */
  dates?: Labeled[];
}
/**
 * What the change would remove.
 */
export interface ContactsUpdateConfirmation {
  contact: ContactSummary;
  /**
   * what would be lost
   */
  removes: string[];
  /**
   * what to do next
   */
  hint: string;
}
/**
 * The params of contacts.delete.
 */
export interface ContactsDeleteParams {
  /**
   * the contact's id
   */
  id: string;
  /**
   * true repeats a request that answered needs_confirmation, once the person agreed
   */
  confirmed?: boolean;
}
/**
 * The result of contacts.delete.
 */
export interface ContactsDeleteResult {
  /**
   * it is gone
   */
  deleted: true;
  /**
   * its id
   */
  id: string;
  /**
   * its name
   */
  name: string;
}
/**
 * The contact that would be deleted.
 */
export interface ContactsDeleteConfirmation {
  contact: ContactSummary;
}
/**
 * The params of contacts.export.
 */
export interface ContactsExportParams {
  /**
   * the contact's id
   */
  id?: string;
  /**
   * the name to match
   */
  name?: string;
}
/**
 * The result of contacts.export.
 */
export interface ContactsExportResult {
  /**
   * how many were selected
   */
  total: number;
  /**
   * how many rows follow
   */
  returned: number;
  /**
   * returned < total (the text is kept under 256 KB)
   */
  truncated: boolean;
  /**
   * the size of the vCard text returned
   */
  bytes: number;
  /**
   * one row per contact
   */
  contacts: {
    /**
     * its id
     */
    id: string;
    /**
     * its name
     */
    name: string;
    /**
     * its vCard
     */
    vcard: string;
  }[];
}
/**
 * The params of location.get.
 */
export interface LocationGetParams {}
/**
 * The result of location.get.
 */
export interface LocationGetResult {
  /**
   * degrees
   */
  latitude: number;
  /**
   * degrees
   */
  longitude: number;
  /**
   * horizontal accuracy in metres
   */
  accuracy_m: number;
  /**
   * metres, when known
   */
  altitude_m?: number;
  /**
   * an instant in the computer's current zone, whole seconds, e.g. 2024-05-01T09:30:00+08:00
   */
  timestamp: string;
  /**
   * what is there, or null when the lookup failed
   */
  address: Placemark | null;
  /**
   * why the address lookup failed
   */
  address_error?: string;
}
/**
 * The params of location.geocode.
 */
export interface LocationGeocodeParams {
  /**
   * degrees, −90 … 90
   */
  latitude: number;
  /**
   * degrees, −180 … 180
   */
  longitude: number;
}
/**
 * The result of location.geocode.
 */
export interface LocationGeocodeResult {
  /**
   * a place was found; false: no other keys but the coordinate
   */
  found: boolean;
  /**
   * the place's name
   */
  name?: string;
  /**
   * house number and street
   */
  street?: string;
  /**
   * district
   */
  sub_locality?: string;
  /**
   * city
   */
  locality?: string;
  /**
   * county
   */
  sub_administrative_area?: string;
  /**
   * state or province
   */
  administrative_area?: string;
  /**
   * postal code
   */
  postal_code?: string;
  /**
   * country
   */
  country?: string;
  /**
   * ISO country code
   */
  country_code?: string;
  /**
   * ocean
   */
  ocean?: string;
  /**
   * lake or river
   */
  inland_water?: string;
  /**
   * the place's zone
   */
  time_zone?: string;
  /**
   * the address on one line
   */
  formatted?: string;
  /**
   * the coordinate used
   */
  latitude: number;
  /**
   * the coordinate used
   */
  longitude: number;
}
/**
 * The params of vision.ocr.
 */
export interface VisionOcrParams {
  /**
   * the image or PDF file (needed without sticker)
   */
  path?: string;
  /**
   * the PDF page, from 1
   */
  page?: number;
  /**
   * a Base64 image; path and page are then ignored
   */
  sticker?: string;
  /**
   * recognition languages, most wanted first (default zh-Hans, en-US; [] too)
   */
  languages?: string[] | string;
}
/**
 * The result of vision.ocr.
 */
export interface VisionOcrResult {
  /**
   * the lines joined with line feeds
   */
  text: string;
  /**
   * the mean confidence, 0 … 1
   */
  confidence: number;
  /**
   * how many lines
   */
  lineCount: number;
  /**
   * the lines
   */
  lines: {
    /**
     * the line
     */
    text: string;
    /**
     * 0 … 1
     */
    confidence: number;
    /**
     * where, as fractions of the picture
     */
    box: {
      /**
       * left edge, 0 … 1
       */
      x: number;
      /**
       * top edge, 0 … 1
       */
      y: number;
      /**
       * 0 … 1
       */
      width: number;
      /**
       * 0 … 1
       */
      height: number;
    };
  }[];
  /**
   * the upright picture's width in pixels
   */
  width: number;
  /**
   * its height
   */
  height: number;
  /**
   * the languages used
   */
  languages: string[];
  /**
   * the page read (PDF only)
   */
  page?: number;
  /**
   * the PDF's pages
   */
  pageCount?: number;
}
/**
 * The params of files.tags.get.
 */
export interface FilesTagsGetParams {
  /**
   * paths of files or folders (one string counts as a list of one)
   */
  paths: string[] | string;
}
/**
 * The result of files.tags.get.
 */
export interface FilesTagsGetResult {
  /**
   * one entry per path, in order
   */
  results: (
    | {
        /**
         * the path
         */
        path: string;
        /**
         * its tags
         */
        tags: Tag[];
      }
    | {
        /**
         * the path
         */
        path: string;
        /**
         * why it could not be read
         */
        error: string;
      }
  )[];
}
/**
 * The params of files.tags.set.
 */
export interface FilesTagsSetParams {
  /**
   * the file
   */
  path: string;
  /**
   * the tags ([] removes them all)
   */
  tags: {
    /**
     * the name (one line)
     */
    name: string;
    /**
     * the tag's colour
     */
    color?: 'none' | 'gray' | 'green' | 'purple' | 'blue' | 'yellow' | 'red' | 'orange';
  }[];
}
/**
 * The result of files.tags.set.
 */
export interface FilesTagsSetResult {
  /**
   * the path
   */
  path: string;
  /**
   * the tags as read back
   */
  tags: Tag[];
}
/**
 * The params of files.volumes.
 */
export interface FilesVolumesParams {}
/**
 * The result of files.volumes.
 */
export interface FilesVolumesResult {
  /**
   * the volumes
   */
  volumes: {
    /**
     * the volume's name
     */
    name: string;
    /**
     * where it is mounted
     */
    mountPoint: string;
    /**
     * the file system, e.g. apfs
     */
    fileSystem: string;
    /**
     * the format as the system describes it
     */
    format: string;
    /**
     * capacity
     */
    totalBytes: number;
    /**
     * free
     */
    freeBytes: number;
    /**
     * used
     */
    usedBytes: number;
    /**
     * the device it is mounted from
     */
    device: string;
    /**
     * the root file system
     */
    isRoot: boolean;
    /**
     * internal
     */
    isInternal: boolean;
    /**
     * local
     */
    isLocal: boolean;
    /**
     * ejectable
     */
    isEjectable: boolean;
    /**
     * a removable medium
     */
    isRemovable: boolean;
    /**
     * read-only
     */
    isReadOnly: boolean;
    /**
     * encrypted
     */
    isEncrypted: boolean;
  }[];
}
/**
 * The params of icons.files.
 */
export interface IconsFilesParams {
  /**
   * paths of files or folders (one string counts as a list of one)
   */
  paths?: string[] | string;
  /**
   * the edge in pixels, clamped to 16 … 512
   */
  size?: number;
}
/**
 * The result of icons.files.
 */
export interface IconsFilesResult {
  /**
   * one per path that exists, in order
   */
  icons: {
    /**
     * the path
     */
    path: string;
    mimeType: 'image/png';
    /**
     * the PNG in Base64
     */
    data: string;
  }[];
}
/**
 * The params of process.footprint.
 */
export interface ProcessFootprintParams {
  /**
   * process ids (the first 4096 are looked at)
   */
  pids?: number[];
}
/**
 * The result of process.footprint.
 */
export interface ProcessFootprintResult {
  /**
   * bytes by process id, for the processes that could be examined
   */
  footprints: {
    [k: string]: number | undefined;
  };
}
/**
 * The params of battery.status.
 */
export interface BatteryStatusParams {}
/**
 * The result of battery.status.
 */
export interface BatteryStatusResult {
  /**
   * there is a battery
   */
  has_battery: boolean;
  /**
   * the batteries
   */
  batteries: {
    /**
     * its name
     */
    name: string;
    /**
     * charge in percent, null when unknown
     */
    percent: number | null;
    /**
     * charging
     */
    charging: boolean;
    /**
     * fully charged
     */
    charged: boolean;
    /**
     * the source it draws on
     */
    power_source: string;
    /**
     * when known
     */
    minutes_to_empty?: number;
    /**
     * when known
     */
    minutes_to_full?: number;
    /**
     * as the system says
     */
    health?: string;
  }[];
  /**
   * the source providing power now, "" when unknown
   */
  providing_power_source: string;
  /**
   * low-power mode is on
   */
  low_power_mode: boolean;
  /**
   * how hot
   */
  thermal_state: 'nominal' | 'fair' | 'serious' | 'critical' | 'unknown';
}
/**
 * The params of owner.verify.
 */
export interface OwnerVerifyParams {
  /**
   * what the dialog says it is for (default 查看已保存的密码)
   */
  reason?: string;
}
/**
 * The result of owner.verify.
 */
export interface OwnerVerifyResult {
  /**
   * the owner proved presence
   */
  verified: true;
}

/** The params of each method. */
export interface MethodParams {
  'permissions.status': PermissionsStatusParams;
  'permissions.request': PermissionsRequestParams;
  'calendar.status': CalendarStatusParams;
  'calendar.sources': CalendarSourcesParams;
  'calendar.calendars.list': CalendarCalendarsListParams;
  'calendar.calendars.get': CalendarCalendarsGetParams;
  'calendar.calendars.create': CalendarCalendarsCreateParams;
  'calendar.calendars.update': CalendarCalendarsUpdateParams;
  'calendar.calendars.delete': CalendarCalendarsDeleteParams;
  'calendar.events.list': CalendarEventsListParams;
  'calendar.events.get': CalendarEventsGetParams;
  'calendar.events.create': CalendarEventsCreateParams;
  'calendar.events.update': CalendarEventsUpdateParams;
  'calendar.events.delete': CalendarEventsDeleteParams;
  'calendar.events.export': CalendarEventsExportParams;
  'reminders.status': RemindersStatusParams;
  'reminders.sources': RemindersSourcesParams;
  'reminders.lists.list': RemindersListsListParams;
  'reminders.lists.get': RemindersListsGetParams;
  'reminders.lists.create': RemindersListsCreateParams;
  'reminders.lists.update': RemindersListsUpdateParams;
  'reminders.lists.delete': RemindersListsDeleteParams;
  'reminders.items.list': RemindersItemsListParams;
  'reminders.items.get': RemindersItemsGetParams;
  'reminders.items.create': RemindersItemsCreateParams;
  'reminders.items.update': RemindersItemsUpdateParams;
  'reminders.items.complete': RemindersItemsCompleteParams;
  'reminders.items.delete': RemindersItemsDeleteParams;
  'contacts.list': ContactsListParams;
  'contacts.get': ContactsGetParams;
  'contacts.me': ContactsMeParams;
  'contacts.create': ContactsCreateParams;
  'contacts.update': ContactsUpdateParams;
  'contacts.delete': ContactsDeleteParams;
  'contacts.export': ContactsExportParams;
  'location.get': LocationGetParams;
  'location.geocode': LocationGeocodeParams;
  'vision.ocr': VisionOcrParams;
  'files.tags.get': FilesTagsGetParams;
  'files.tags.set': FilesTagsSetParams;
  'files.volumes': FilesVolumesParams;
  'icons.files': IconsFilesParams;
  'process.footprint': ProcessFootprintParams;
  'battery.status': BatteryStatusParams;
  'owner.verify': OwnerVerifyParams;
}
/** The result of each method. */
export interface MethodResults {
  'permissions.status': PermissionsStatusResult;
  'permissions.request': PermissionsRequestResult;
  'calendar.status': CalendarStatusResult;
  'calendar.sources': CalendarSourcesResult;
  'calendar.calendars.list': CalendarCalendarsListResult;
  'calendar.calendars.get': CalendarCalendarsGetResult;
  'calendar.calendars.create': CalendarCalendarsCreateResult;
  'calendar.calendars.update': CalendarCalendarsUpdateResult;
  'calendar.calendars.delete': CalendarCalendarsDeleteResult;
  'calendar.events.list': CalendarEventsListResult;
  'calendar.events.get': CalendarEventsGetResult;
  'calendar.events.create': CalendarEventsCreateResult;
  'calendar.events.update': CalendarEventsUpdateResult;
  'calendar.events.delete': CalendarEventsDeleteResult;
  'calendar.events.export': CalendarEventsExportResult;
  'reminders.status': RemindersStatusResult;
  'reminders.sources': RemindersSourcesResult;
  'reminders.lists.list': RemindersListsListResult;
  'reminders.lists.get': RemindersListsGetResult;
  'reminders.lists.create': RemindersListsCreateResult;
  'reminders.lists.update': RemindersListsUpdateResult;
  'reminders.lists.delete': RemindersListsDeleteResult;
  'reminders.items.list': RemindersItemsListResult;
  'reminders.items.get': RemindersItemsGetResult;
  'reminders.items.create': RemindersItemsCreateResult;
  'reminders.items.update': RemindersItemsUpdateResult;
  'reminders.items.complete': RemindersItemsCompleteResult;
  'reminders.items.delete': RemindersItemsDeleteResult;
  'contacts.list': ContactsListResult;
  'contacts.get': ContactsGetResult;
  'contacts.me': ContactsMeResult;
  'contacts.create': ContactsCreateResult;
  'contacts.update': ContactsUpdateResult;
  'contacts.delete': ContactsDeleteResult;
  'contacts.export': ContactsExportResult;
  'location.get': LocationGetResult;
  'location.geocode': LocationGeocodeResult;
  'vision.ocr': VisionOcrResult;
  'files.tags.get': FilesTagsGetResult;
  'files.tags.set': FilesTagsSetResult;
  'files.volumes': FilesVolumesResult;
  'icons.files': IconsFilesResult;
  'process.footprint': ProcessFootprintResult;
  'battery.status': BatteryStatusResult;
  'owner.verify': OwnerVerifyResult;
}
/** The details of each method's needs_confirmation question. */
export interface MethodConfirmations {
  'calendar.calendars.delete': CalendarCalendarsDeleteConfirmation;
  'calendar.events.delete': CalendarEventsDeleteConfirmation;
  'reminders.lists.delete': RemindersListsDeleteConfirmation;
  'reminders.items.delete': RemindersItemsDeleteConfirmation;
  'contacts.create': ContactsCreateConfirmation;
  'contacts.update': ContactsUpdateConfirmation;
  'contacts.delete': ContactsDeleteConfirmation;
}
export type MethodName = keyof MethodParams;
export type ErrorCode = 'invalid_args' | 'needs_confirmation' | 'os_permission' | 'execution_failed' | 'unknown_action' | 'timeout' | 'cancelled' | 'unsupported';
