// Requests for every method, run in order through one helper: its main paths with every
// parameter the method takes, and its refusals. A step's `params` may be a function of the
// results so far (by step name) and of the fixture's paths.
'use strict';
const path = require('node:path');

const weekday = {start: '2027-01-04', end: '2027-01-10'};

module.exports = [
  // Permissions
  {method: 'permissions.status'},
  {method: 'permissions.request', params: {kind: 'calendar'}},
  {method: 'permissions.request', params: {kind: 'microphone'}, invalid: true},

  // Calendar accounts and calendars
  {method: 'calendar.status'},
  {name: 'sources', method: 'calendar.sources'},
  {method: 'calendar.calendars.list', params: {writable_only: true}},
  {method: 'calendar.calendars.list', params: (r) => ({source_id: r.sources.sources[0].id})},
  {name: 'work', method: 'calendar.calendars.create',
   params: (r) => ({name: 'Work', color: '#FF8800', source_id: r.sources.sources[0].id})},
  {method: 'calendar.calendars.get', params: (r) => ({calendar_id: r.work.id})},
  {method: 'calendar.calendars.get', params: {calendar_id: 'no such calendar'}},
  {method: 'calendar.calendars.update', params: (r) => ({calendar_id: r.work.id, name: 'Work things', color: '#00AA00'})},
  {name: 'scratch', method: 'calendar.calendars.create', params: {name: 'Scratch'}},
  {method: 'calendar.calendars.delete', params: (r) => ({calendar_id: r.scratch.id})},
  {method: 'calendar.calendars.delete', params: (r) => ({calendar_id: r.scratch.id, confirmed: true})},
  {method: 'calendar.calendars.create', params: {name: 'Two\nlines'}},

  // Events
  {name: 'dentist', method: 'calendar.events.create', params: (r) => ({
    title: 'Dentist', start: '2027-01-04 09:30', end: '2027-01-04 10:00', calendar: r.work.id,
    location: 'Main Street 1', notes: 'Bring the card', url: 'https://example.com/visit',
    alarms_minutes_before: [15, 60], all_day: false})},
  {name: 'standup', method: 'calendar.events.create', params: {
    title: 'Standup', start: '2027-01-04T09:00:00+01:00', end: '2027-01-04T09:15:00+01:00',
    recurrence: {frequency: 'daily', interval: 1, count: 5}}},
  {name: 'holiday', method: 'calendar.events.create', params: {title: 'Holiday', start: '2027-01-06', all_day: true}},
  {method: 'calendar.events.create', params: {title: 'No start'}, invalid: true},
  {method: 'calendar.events.create', params: {title: 'Bad start', start: 'next tuesday'}, invalid: true},
  {method: 'calendar.events.list', params: {...weekday, limit: 2, offset: 0}},
  {method: 'calendar.events.list', params: (r) => ({...weekday, calendar_ids: [r.work.id], query: 'dent', include_declined: true})},
  {method: 'calendar.events.list', params: (r) => ({...weekday, calendar: 'Work things'})},
  {method: 'calendar.events.get', params: (r) => ({event_id: r.dentist.event_id})},
  {name: 'standupList', method: 'calendar.events.list', params: {...weekday, query: 'Standup'}},
  {method: 'calendar.events.update', params: (r) => ({
    event_id: r.standupList.events[1].event_id, span: 'this', title: 'Standup (moved)',
    start: '2027-01-05T10:00:00+01:00', end: '2027-01-05T10:15:00+01:00'})},
  {method: 'calendar.events.update', params: (r) => ({
    event_id: r.standupList.events[3].event_id, span: 'future', location: 'Room 2'})},
  {method: 'calendar.events.update', params: (r) => ({event_id: r.dentist.event_id, notes: null, url: null, alarms_minutes_before: []})},
  {method: 'calendar.events.update', params: {event_id: 'missing', title: 'x'}},
  {method: 'calendar.events.export', params: (r) => ({event_id: r.dentist.event_id})},
  {method: 'calendar.events.export', params: (r) => ({event_id: r.standupList.events[0].event_id, occurrence_only: true})},
  {method: 'calendar.events.export', params: (r) => ({...weekday, calendar_ids: [r.work.id], query: 'Dentist'})},
  {method: 'calendar.events.delete', params: (r) => ({event_id: r.holiday.event_id})},
  {method: 'calendar.events.delete', params: (r) => ({event_id: r.holiday.event_id, confirmed: true})},
  {method: 'calendar.events.delete', params: (r) => ({event_id: r.standupList.events[4].event_id, span: 'this', confirmed: true})},

  // Reminders
  {method: 'reminders.status'},
  {method: 'reminders.sources'},
  {name: 'lists', method: 'reminders.lists.list'},
  {name: 'shopping', method: 'reminders.lists.create', params: {name: 'Shopping', color: '#3366FF'}},
  {method: 'reminders.lists.get', params: (r) => ({list_id: r.shopping.id, count: true})},
  {method: 'reminders.lists.update', params: (r) => ({list_id: r.shopping.id, name: 'Groceries'})},
  {name: 'milk', method: 'reminders.items.create', params: (r) => ({
    title: 'Milk', list: r.shopping.id, notes: 'semi-skimmed', url: 'https://example.com/milk',
    priority: 'high', due: '2027-01-05 18:00', alarm: true,
    recurrence: {frequency: 'weekly', interval: 1}})},
  {name: 'bread', method: 'reminders.items.create', params: {title: 'Bread', due: '2027-01-06'}},
  {method: 'reminders.items.create', params: {notes: 'no title'}, invalid: true},
  {method: 'reminders.items.list', params: (r) => ({list_ids: [r.shopping.id], status: 'all', limit: 10, offset: 0})},
  {method: 'reminders.items.list', params: {status: 'incomplete', due_after: '2027-01-01', due_before: '2027-01-31', query: 'Bread', default_list: true}},
  {method: 'reminders.items.list', params: {list: 'Groceries', status: 'completed'}},
  {method: 'reminders.items.get', params: (r) => ({reminder_id: r.milk.reminder_id})},
  {method: 'reminders.items.update', params: (r) => ({
    reminder_id: r.milk.reminder_id, title: 'Oat milk', priority: 'low', due: null, notes: null, url: null})},
  {method: 'reminders.items.update', params: (r) => ({reminder_id: r.bread.reminder_id, alarm: false})},
  {method: 'reminders.items.complete', params: (r) => ({reminder_id: r.bread.reminder_id, completion_date: '2027-01-03T08:00:00Z'})},
  {method: 'reminders.items.complete', params: (r) => ({reminder_id: r.bread.reminder_id, completed: false})},
  {method: 'reminders.items.delete', params: (r) => ({reminder_id: r.bread.reminder_id})},
  {method: 'reminders.items.delete', params: (r) => ({reminder_id: r.bread.reminder_id, confirmed: true})},
  {method: 'reminders.lists.delete', params: (r) => ({list_id: r.shopping.id})},
  {method: 'reminders.lists.delete', params: (r) => ({list_id: r.shopping.id, confirmed: true})},

  // Contacts
  {name: 'jane', method: 'contacts.create', params: {
    firstName: 'Jane', lastName: 'Doe', middleName: 'Q', nickname: 'JD', organization: 'Acme',
    jobTitle: 'Engineer', department: 'R&D', note: 'Met at the fair', birthday: '1990-06-30',
    emails: [{label: 'work', value: 'jane@example.com'}], phones: [{label: 'mobile', value: '+49 30 1234567'}],
    addresses: [{label: 'home', street: 'Main Street 1', city: 'Berlin', state: 'Berlin', zip: '10115', country: 'Germany', countryCode: 'DE'}],
    urls: [{label: 'homepage', value: 'https://example.com/jane'}]}},
  {name: 'acme', method: 'contacts.create', params: {organization: 'Acme Corp', company: true}},
  {method: 'contacts.create', params: {firstName: 'Bad', birthday: 'June'}},
  {method: 'contacts.list', params: {search: 'Jane', limit: 10}},
  {method: 'contacts.list', params: {group: 'Friends'}},
  {method: 'contacts.get', params: (r) => ({id: r.jane.id})},
  {method: 'contacts.get', params: {name: 'Jane Doe'}},
  {method: 'contacts.me'},
  {method: 'contacts.update', params: (r) => ({id: r.jane.id, jobTitle: 'Lead', phones: []})},
  {method: 'contacts.export', params: (r) => ({id: r.jane.id})},
  {method: 'contacts.export', params: {name: 'Acme'}},
  {method: 'contacts.delete', params: (r) => ({id: r.acme.id})},
  {method: 'contacts.delete', params: (r) => ({id: r.acme.id, confirmed: true})},

  // Location
  {method: 'location.get'},
  {method: 'location.geocode', params: {latitude: 52.52, longitude: 13.405}},
  {method: 'location.geocode', params: {latitude: 0, longitude: -160}},
  {method: 'location.geocode', params: {latitude: 95, longitude: 0}, invalid: true},

  // Files, pictures and system probes
  {method: 'vision.ocr', params: (r, f) => ({path: path.join(f.files, 'blank.png'), languages: ['en-US']})},
  {method: 'vision.ocr', params: (r, f) => ({sticker: f.png.toString('base64')})},
  {method: 'vision.ocr', params: (r, f) => ({path: path.join(f.files, 'missing.pdf'), page: 2})},
  {method: 'files.tags.set', params: (r, f) => ({path: path.join(f.files, 'notes.txt'), tags: [{name: 'Red', color: 'red'}, {name: 'Project X'}]})},
  {method: 'files.tags.get', params: (r, f) => ({paths: [path.join(f.files, 'notes.txt'), path.join(f.files, 'missing.txt')]})},
  {method: 'files.tags.set', params: {tags: [{name: 'x'}]}, invalid: true},
  {method: 'files.volumes'},
  {method: 'icons.files', params: (r, f) => ({paths: [path.join(f.files, 'notes.txt')], size: 32})},
  {method: 'process.footprint', params: {pids: [process.pid, 999999999]}},
  {method: 'battery.status'},
  {method: 'owner.verify', params: {reason: 'confirm the payment'}},
  {method: 'no.such.method'},
];
