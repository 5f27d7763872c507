/*
 * Company database: the income/expense items, the lookup lists and the end-of-day
 * records of one company. The empty template Bos_Data/DATA.FDB is made from this
 * script; every company file is a copy of that template.
 * Run statement by statement on a new, empty database (default character set UTF8,
 * dialect 3); a line INPUT 'file'; stands for the statements of that file (relative to this
 * one). What follows up to those lines is the first released schema; the later versions'
 * additions are the files of upgrade/, run here as they upgrade an older file.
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

/* The additions of the later versions, as they upgrade an older file. */
INPUT 'upgrade/company_2.sql';
INPUT 'upgrade/company_3.sql';
INPUT 'upgrade/company_4.sql';

/* The schema version of the file; an older file is brought up to it by the program (see
   schema/upgrade). */
CREATE VIEW SEMA_SURUMU (SURUM) AS SELECT 4 FROM RDB$DATABASE;
