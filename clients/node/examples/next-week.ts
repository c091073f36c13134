// What the desktop app does with the client: next week's events page by page, an event made
// and deleted after the person agreed, and a contact search; every call typed from schema/.
import {MirlHelper, EventSummary, ContactSummary} from '../lib/index';

function dayText(date: Date): string {
  return date.toISOString().slice(0, 10);
}

export async function main(today: Date): Promise<void> {
  const helper = MirlHelper.spawn();
  const start = new Date(today.getTime() + 7 * 86400000);
  const end = new Date(start.getTime() + 6 * 86400000);

  const created = await helper.call('calendar.events.create', {
    title: 'Planning', start: `${dayText(start)} 10:00`, end: `${dayText(start)} 11:00`,
    alarms_minutes_before: [10],
  });

  const week: EventSummary[] = [];
  for await (const event of helper.rows('calendar.events.list', 'events',
      {start: dayText(start), end: dayText(end), limit: 2})) {
    week.push(event);
  }

  const asked: string[] = [];
  const deleted = await helper.callConfirmed('calendar.events.delete', {event_id: created.event_id},
      ({question, details}) => {
        asked.push(`${question} (${details.event.title})`);
        return true;
      });
  const deletedTitle = 'declined' in deleted ? null : deleted.event.title;

  const found = await helper.call('contacts.list', {search: 'Doe', limit: 5});
  const names: string[] = found.contacts.map((contact: ContactSummary) => contact.name);

  await helper.close();
  console.log(JSON.stringify({
    week: week.map((event) => event.title), asked, deleted: deletedTitle, contacts: names,
  }));
}

main(new Date(process.argv[2] ?? Date.now())).catch((error: Error) => {
  console.error(error);
  process.exit(1);
});
