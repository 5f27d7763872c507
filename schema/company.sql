/*
 * Company database: the income/expense items, the lookup lists and the end-of-day
 * records of one company. The empty template Bos_Data/DATA.FDB is made from this
 * script; every company file is a copy of that template.
 * Run statement by statement on a new, empty database (default character set UTF8,
 * dialect 3).
 */

/* One generator per table, named after it. */
CREATE GENERATOR GEN_TBL_KASA_ID;
CREATE GENERATOR GEN_TBL_TUR_TANIM_ID;
CREATE GENERATOR GEN_TBL_BANKA_TANIM_ID;
CREATE GENERATOR GEN_TBL_GELIR_GIDER_ID;
CREATE GENERATOR GEN_TBL_GUNSONU_ID;
CREATE GENERATOR GEN_TBL_GUNSONU_DETAY_ID;

/* Lookup lists. Rows may be deleted while items or records still name them: links
   are read with left joins, so there are no foreign keys to these tables. */
CREATE TABLE TBL_KASA (
    ID   INTEGER NOT NULL,
    KASA VARCHAR(100),
    CONSTRAINT PK_TBL_KASA PRIMARY KEY (ID)
);

CREATE TABLE TBL_TUR_TANIM (
    ID  INTEGER NOT NULL,
    TUR VARCHAR(100),
    CONSTRAINT PK_TBL_TUR_TANIM PRIMARY KEY (ID)
);

CREATE TABLE TBL_BANKA_TANIM (
    ID    INTEGER NOT NULL,
    BANKA VARCHAR(100),
    CONSTRAINT PK_TBL_BANKA_TANIM PRIMARY KEY (ID)
);

/* Income/expense items. TIPI: 1 plus, 2 minus. AKTIF, ZORUNLU, NOT_ZORUNLU: 1 yes,
   2 no. SIRA orders the items; a new item without one goes to the end. */
CREATE TABLE TBL_GELIR_GIDER (
    ID          INTEGER NOT NULL,
    ACIKLAMA    VARCHAR(100),
    TIPI        SMALLINT,
    TURU_ID     INTEGER,
    AKTIF       SMALLINT,
    SIRA        INTEGER,
    ZORUNLU     SMALLINT,
    BANKA_ID    INTEGER,
    NOT_ZORUNLU SMALLINT,
    CONSTRAINT PK_TBL_GELIR_GIDER PRIMARY KEY (ID)
);

/* End-of-day records. TOPLAM is kept by the triggers below: whatever a client
   writes into it is replaced by the sum of the record's lines. */
CREATE TABLE TBL_GUNSONU (
    ID              INTEGER NOT NULL,
    TARIH           DATE,
    ACIKLAMA        VARCHAR(250),
    TOPLAM          NUMERIC(15, 2) DEFAULT 0,
    KASA_ID         INTEGER,
    EKLEYEN         VARCHAR(100),
    EKLEME_TARIH    TIMESTAMP,
    DUZENLEYEN      VARCHAR(100),
    DUZENLEME_TARIH TIMESTAMP,
    CONSTRAINT PK_TBL_GUNSONU PRIMARY KEY (ID)
);

CREATE INDEX IDX_TBL_GUNSONU_TARIH ON TBL_GUNSONU (TARIH);
/* The list shows the newest records first: with this index the server hands them in that
   order as they are read, without sorting them all. */
CREATE DESCENDING INDEX IDX_TBL_GUNSONU_ID_DESC ON TBL_GUNSONU (ID);

/* End-of-day lines. TIPI, ZORUNLU and NOT_ZORUNLU are copied from the item when
   the line is made. GELIR and GIDER are filled by a trigger. The lines go with
   their record when it is deleted. */
CREATE TABLE TBL_GUNSONU_DETAY (
    ID             INTEGER NOT NULL,
    GUNSONU_ID     INTEGER NOT NULL,
    GELIR_GIDER_ID INTEGER,
    TUTAR          NUMERIC(15, 2),
    GELIR          NUMERIC(15, 2),
    GIDER          NUMERIC(15, 2),
    TIPI           SMALLINT,
    NOTLAR         VARCHAR(250),
    ZORUNLU        SMALLINT,
    NOT_ZORUNLU    SMALLINT,
    CONSTRAINT PK_TBL_GUNSONU_DETAY PRIMARY KEY (ID),
    CONSTRAINT FK_TBL_GUNSONU_DETAY_GUNSONU FOREIGN KEY (GUNSONU_ID)
        REFERENCES TBL_GUNSONU (ID) ON DELETE CASCADE
);

SET TERM ^ ;

/* The total of a record: each line's amount counted plus when its TIPI is 1 and
   minus otherwise; a line without an amount adds nothing; 0 without lines. */
CREATE FUNCTION GUNSONU_TOPLAM (AGUNSONU_ID INTEGER)
RETURNS NUMERIC(15, 2)
AS
BEGIN
    RETURN COALESCE((SELECT SUM(IIF(D.TIPI = 1, D.TUTAR, -D.TUTAR))
                     FROM TBL_GUNSONU_DETAY D
                     WHERE D.GUNSONU_ID = :AGUNSONU_ID), 0);
END^

/* Any write of a record recomputes its total, so a stale TOPLAM sent by a client
   never survives. */
CREATE TRIGGER TBL_GUNSONU_BIU FOR TBL_GUNSONU
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    NEW.TOPLAM = GUNSONU_TOPLAM(NEW.ID);
END^

/* Income and expense parts of a line: the amount on its own side, 0 on the other. */
CREATE TRIGGER TBL_GUNSONU_DETAY_BIU FOR TBL_GUNSONU_DETAY
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (NEW.TIPI = 1) THEN
    BEGIN
        NEW.GELIR = COALESCE(NEW.TUTAR, 0);
        NEW.GIDER = 0;
    END
    ELSE
    BEGIN
        NEW.GELIR = 0;
        NEW.GIDER = COALESCE(NEW.TUTAR, 0);
    END
END^

/* A line that is added, removed, or changed in amount, sign or record brings the
   total of its record (both records when it moves) up to date. When a record is
   deleted, its lines go after it and find no record left to update. */
CREATE TRIGGER TBL_GUNSONU_DETAY_AIUD FOR TBL_GUNSONU_DETAY
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (INSERTING) THEN
        UPDATE TBL_GUNSONU SET TOPLAM = GUNSONU_TOPLAM(ID) WHERE ID = NEW.GUNSONU_ID;
    ELSE IF (DELETING) THEN
        UPDATE TBL_GUNSONU SET TOPLAM = GUNSONU_TOPLAM(ID) WHERE ID = OLD.GUNSONU_ID;
    ELSE IF (NEW.TUTAR IS DISTINCT FROM OLD.TUTAR OR NEW.TIPI IS DISTINCT FROM OLD.TIPI
             OR NEW.GUNSONU_ID IS DISTINCT FROM OLD.GUNSONU_ID) THEN
    BEGIN
        UPDATE TBL_GUNSONU SET TOPLAM = GUNSONU_TOPLAM(ID) WHERE ID = NEW.GUNSONU_ID;
        IF (NEW.GUNSONU_ID IS DISTINCT FROM OLD.GUNSONU_ID) THEN
            UPDATE TBL_GUNSONU SET TOPLAM = GUNSONU_TOPLAM(ID) WHERE ID = OLD.GUNSONU_ID;
    END
END^

/* A new item without SIRA goes after the last one. */
CREATE TRIGGER TBL_GELIR_GIDER_BI FOR TBL_GELIR_GIDER
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.SIRA IS NULL) THEN
        NEW.SIRA = COALESCE((SELECT MAX(SIRA) FROM TBL_GELIR_GIDER), 0) + 1;
END^

SET TERM ; ^

/* Closed periods. The books are closed up to a date: end-of-day records dated on or before
   it, and their lines, can no longer be added, changed or deleted, whichever program or
   workstation tries. Every change of the closing date is a new row of DONEM_KAPANIS; the row
   with the highest ID holds the date in force, and no row means nothing is closed. Moving the
   date back (reopening) needs a reason. The rows are never changed. */
CREATE GENERATOR GEN_DONEM_KAPANIS_ID;

CREATE TABLE DONEM_KAPANIS (
    ID                INTEGER NOT NULL,
    KAPANIS_TARIHI    DATE NOT NULL,
    ONCEKI_TARIH      DATE,
    DEGISTIREN        VARCHAR(100),
    ISTASYON          VARCHAR(100),
    DEGISTIRME_TARIH  TIMESTAMP,
    GEREKCE           VARCHAR(250),
    CONSTRAINT PK_DONEM_KAPANIS PRIMARY KEY (ID)
);

CREATE DESCENDING INDEX IDX_DONEM_KAPANIS_ID_DESC ON DONEM_KAPANIS (ID);

CREATE EXCEPTION E_DONEM_KAPALI
    'Dönem kapalı: @1 ve öncesine ait gün sonu kayıtları eklenemez, değiştirilemez, silinemez.';
CREATE EXCEPTION E_DONEM_GEREKCE
    'Kapanış tarihi geri alınırken (dönem yeniden açılırken) bir gerekçe yazılmalı.';
CREATE EXCEPTION E_DONEM_DEGISMEZ
    'Dönem kapanışı kayıtları değiştirilemez ve silinemez; yeni bir kapanış tarihi girin.';

SET TERM ^ ;

/* The closing date in force; NULL when nothing is closed. */
CREATE FUNCTION DONEM_KAPANIS_TARIHI
RETURNS DATE
AS
BEGIN
    RETURN (SELECT FIRST 1 K.KAPANIS_TARIHI FROM DONEM_KAPANIS K ORDER BY K.ID DESC);
END^

/* Refuses a write of a record dated ATARIH when that day is closed; 0 otherwise. */
CREATE FUNCTION DONEM_DENETLE (ATARIH DATE)
RETURNS SMALLINT
AS
DECLARE K DATE;
BEGIN
    IF (ATARIH IS NULL) THEN
        RETURN 0;
    K = DONEM_KAPANIS_TARIHI();
    IF (K IS NOT NULL AND ATARIH <= K) THEN
        EXCEPTION E_DONEM_KAPALI USING (LPAD(EXTRACT(DAY FROM K), 2, '0') || '.' ||
                                        LPAD(EXTRACT(MONTH FROM K), 2, '0') || '.' ||
                                        EXTRACT(YEAR FROM K));
    RETURN 0;
END^

/* A record dated in a closed period is neither added, changed nor deleted, and an open record is
   not moved into one. */
CREATE TRIGGER TBL_GUNSONU_DONEM FOR TBL_GUNSONU
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 10
AS
DECLARE R SMALLINT;
BEGIN
    IF (INSERTING OR UPDATING) THEN
        R = DONEM_DENETLE(NEW.TARIH);
    IF (UPDATING OR DELETING) THEN
        R = DONEM_DENETLE(OLD.TARIH);
END^

/* Nor are the lines of such a record, or lines moved into one. */
CREATE TRIGGER TBL_GUNSONU_DETAY_DONEM FOR TBL_GUNSONU_DETAY
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 10
AS
DECLARE R SMALLINT;
BEGIN
    IF (INSERTING OR UPDATING) THEN
        R = DONEM_DENETLE((SELECT G.TARIH FROM TBL_GUNSONU G WHERE G.ID = NEW.GUNSONU_ID));
    IF (UPDATING OR DELETING) THEN
        R = DONEM_DENETLE((SELECT G.TARIH FROM TBL_GUNSONU G WHERE G.ID = OLD.GUNSONU_ID));
END^

/* A new closing date keeps the one it replaces; moving the date back needs a reason. */
CREATE TRIGGER DONEM_KAPANIS_BI FOR DONEM_KAPANIS
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    NEW.ONCEKI_TARIH = DONEM_KAPANIS_TARIHI();
    IF (NEW.DEGISTIRME_TARIH IS NULL) THEN
        NEW.DEGISTIRME_TARIH = LOCALTIMESTAMP;
    /* No text literal here: its character set would follow the file's, and the compiled
       trigger must be the same in every file. */
    IF (NEW.ONCEKI_TARIH IS NOT NULL AND NEW.KAPANIS_TARIHI < NEW.ONCEKI_TARIH AND
        COALESCE(CHAR_LENGTH(TRIM(NEW.GEREKCE)), 0) = 0) THEN
        EXCEPTION E_DONEM_GEREKCE;
END^

/* The closing dates are a record of their own: never changed, never deleted. */
CREATE TRIGGER DONEM_KAPANIS_BUD FOR DONEM_KAPANIS
ACTIVE BEFORE UPDATE OR DELETE POSITION 0
AS
BEGIN
    EXCEPTION E_DONEM_DEGISMEZ;
END^

SET TERM ; ^

/* The schema version of the file; an older file is brought up to it by the program (see
   schema/upgrade). */
CREATE VIEW SEMA_SURUMU (SURUM) AS SELECT 3 FROM RDB$DATABASE;
