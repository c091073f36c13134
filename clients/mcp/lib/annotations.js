// What each method does to the person's data, as MCP tool annotations: which only read, which
// can remove data, and which can be repeated with the same arguments to no further effect.
'use strict';

// Methods that change nothing (owner.verify and location.get may ask the person, but store
// nothing).
const readOnly = new Set([
  'permissions.status',
  'calendar.status', 'calendar.sources', 'calendar.calendars.list', 'calendar.calendars.get',
  'calendar.events.list', 'calendar.events.get', 'calendar.events.export',
  'reminders.status', 'reminders.sources', 'reminders.lists.list', 'reminders.lists.get',
  'reminders.items.list', 'reminders.items.get',
  'contacts.list', 'contacts.get', 'contacts.me', 'contacts.export',
  'location.get', 'location.geocode',
  'vision.ocr', 'files.tags.get', 'files.volumes',
  'icons.files', 'process.footprint', 'battery.status',
  'owner.verify',
]);

// Changes that can lose data: the deletes, and the updates whose empty values clear fields
// (notes, alarms, recurrence, addresses, tags).
const destructive = new Set([
  'calendar.calendars.delete', 'calendar.events.delete', 'reminders.lists.delete',
  'reminders.items.delete', 'contacts.delete',
  'calendar.events.update', 'reminders.items.update', 'contacts.update', 'files.tags.set',
]);

// Changes that make something new each time they are called.
const repeatable = new Set([
  'calendar.calendars.create', 'calendar.events.create', 'reminders.lists.create',
  'reminders.items.create', 'contacts.create',
]);

// The MCP annotations of `method`. A read is idempotent by definition; a change is idempotent
// unless it creates.
function annotationsOf(method) {
  if (readOnly.has(method)) return {readOnlyHint: true, idempotentHint: true};
  return {
    readOnlyHint: false,
    destructiveHint: destructive.has(method),
    idempotentHint: !repeatable.has(method),
  };
}

module.exports = {annotationsOf};
